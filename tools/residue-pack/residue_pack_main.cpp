// residue-pack: packs a residue rule file (XML) into the residue library
// container that the uninstall pane reads ("data\trashclean\trashcfg.dat").
//
//   residue-pack RULES.xml OUTPUT.dat [--mask N]
//
// The rules must parse as XML; the output is written only then.
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cef/uninstall/residue_library.h"

namespace {

constexpr unsigned char kDefaultMask = 0x5A;

int Usage() {
  std::cerr << "usage: residue-pack RULES.xml OUTPUT.dat [--mask N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) return Usage();
  unsigned char mask = kDefaultMask;
  if (argc == 5) {
    if (std::string(argv[3]) != "--mask") return Usage();
    char* end = nullptr;
    long value = std::strtol(argv[4], &end, 0);
    if (*end != 0 || value < 0 || value > 255) {
      std::cerr << "residue-pack: the mask must be a number from 0 to 255\n";
      return 2;
    }
    mask = static_cast<unsigned char>(value);
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "residue-pack: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string xml = text.str();
  tinyxml2::XMLDocument document;
  if (document.Parse(xml.c_str(), xml.size()) != tinyxml2::XML_SUCCESS || !document.FirstChildElement()) {
    std::cerr << "residue-pack: " << argv[1] << " is not a rule file: " << document.ErrorStr() << "\n";
    return 1;
  }
  const std::string packed = PackDatLib(xml, mask);
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
    if (!out.flush()) {
      std::cerr << "residue-pack: cannot write " << temporary << "\n";
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "residue-pack: cannot replace " << argv[2] << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
