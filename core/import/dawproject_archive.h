// The project XML of an AAF import as a DAWproject archive (.dawproject) for
// other applications: project.xml valid against the published schema,
// metadata.xml, and the audio the AAF embedded.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velm {

struct DawProjectDocuments {
  std::string project;   // project.xml
  std::string metadata;  // metadata.xml
  // Archive entry name -> file to store, for the audio that travels inside.
  std::vector<std::pair<std::string, std::string>> embedded;
  // What the format cannot carry, one line per kind, in the summary's form.
  std::vector<std::string> leftOut;
};

// Rewrites the import's project XML into the archive's documents: the
// extension elements and attributes go (what they held is listed in
// leftOut), the metadata moves into its own document, each Audio gets its
// channels, sample rate and duration from the file, and files inside
// embeddedFolder (audio the import extracted from the AAF) are stored in the
// archive under audio/. False with error only for a document that does not
// parse.
bool MakeDawProjectDocuments(const std::string& projectXml, const std::string& embeddedFolder,
                             DawProjectDocuments& out, std::string& error);

// Writes the documents and the embedded audio as a ZIP archive, through a
// temporary file moved into place.
bool WriteDawProjectArchive(const DawProjectDocuments& documents, const std::string& path,
                            std::string& error);

}  // namespace velm
