// One master mob per distinct clip name over each media file's source mob.
#include "export/aaf_graph.h"
#include "util/paths.h"

namespace velm {

std::string DefaultMasterName(const ExportMedia& m) {
  return m.mobName.empty() ? FileStem(m.path) : m.mobName;
}

void NameClipMasters(ExportSession& session, std::vector<std::vector<Lane>>& trackLanes,
                     ExportIds& ids) {
  for (auto& lanes : trackLanes) {
    for (Lane& lane : lanes) {
      for (ClipOut& c : lane) {
        ExportMedia& m = session.media[c.mediaIndex];
        const std::string name = c.name.empty() ? DefaultMasterName(m) : c.name;
        size_t k = 0;
        while (k < m.masters.size() && m.masters[k].name != name) ++k;
        if (k == m.masters.size())
          m.masters.push_back({name, m.masters.empty() ? m.masterMobId : ids.NewMobId()});
        c.masterIndex = static_cast<int32_t>(k);
      }
    }
  }
  // A file no clip plays still gets its master mob.
  for (ExportMedia& m : session.media)
    if (m.masters.empty()) m.masters.push_back({DefaultMasterName(m), m.masterMobId});
}

}  // namespace velm
