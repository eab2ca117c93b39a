#include "mxf/umid.h"

#include <algorithm>

namespace velm {
namespace mxf {

std::vector<Umid> UmidsForMobId(const Umid& stored) {
  std::vector<Umid> out{stored};
  Umid network = stored;
  std::reverse(network.begin() + 16, network.begin() + 20);  // Data1
  std::reverse(network.begin() + 20, network.begin() + 22);  // Data2
  std::reverse(network.begin() + 22, network.begin() + 24);  // Data3
  out.push_back(network);
  Umid halves = stored;
  std::rotate(halves.begin() + 16, halves.begin() + 24, halves.end());
  out.push_back(halves);
  Umid networkHalves = network;
  std::rotate(networkHalves.begin() + 16, networkHalves.begin() + 24, networkHalves.end());
  out.push_back(networkHalves);
  return out;
}

}  // namespace mxf
}  // namespace velm
