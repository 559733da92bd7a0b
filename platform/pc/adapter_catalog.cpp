// The machines an adapter name can name:
//
//   mda            IBM Monochrome Display Adapter (text only)
//   hercules       Hercules Graphics Card (720 x 348)
//   hercules-plus  Hercules Graphics Card Plus
//   incolor        Hercules InColor Card (16 colours of 64 at 720 x 348)
//   cga            IBM Color Graphics Adapter
//   mcga           IBM MCGA (PS/2 models 25 and 30)
//   ega            IBM EGA with an enhanced colour display (also offers 640 x 480, as multisync clones did)
//   ega-mono       IBM EGA with a monochrome display
//   vga            IBM VGA
//   pgc            IBM Professional Graphics Controller (its CGA emulation)
//   et3000, et4000, trident, paradise, video7, ati, chips, ahead-a, ahead-b,
//   everex, everex-trident
//                  a VGA with that super-VGA chip and its BIOS
//   vesa           a VGA with a VESA BIOS listing modes 100h-105h, 64K window granularity
//   vesa:LIST      the same, listing only the modes of LIST (hexadecimal, 100-105, comma-separated),
//                  e.g. vesa:101,103
//   vesa-4k, vesa-4k:LIST
//                  the same with 4K window granularity
//
// Each may be followed by "+8514" (an 8514/A with its Adapter Interface
// loaded, so INT 7Fh is set) and/or "+xga" (a Micro Channel machine with an
// XGA). The default (an empty name) is vesa.

#include <functional>

#include "platform/pc/ahead.h"
#include "platform/pc/ati.h"
#include "platform/pc/cga.h"
#include "platform/pc/chips_technologies.h"
#include "platform/pc/everex.h"
#include "platform/pc/hercules.h"
#include "platform/pc/incolor.h"
#include "platform/pc/machine.h"
#include "platform/pc/paradise.h"
#include "platform/pc/pc_machine.h"
#include "platform/pc/trident.h"
#include "platform/pc/tseng.h"
#include "platform/pc/vesa_bios.h"
#include "platform/pc/vga.h"
#include "platform/pc/video_seven.h"

namespace pc {

namespace {

using AdapterFactory = std::function<std::unique_ptr<DisplayAdapter>(SystemMemory&)>;

std::unique_ptr<DisplayAdapter> MakeVgaWith(SystemMemory& memory, std::unique_ptr<SvgaChip> chip) {
  return std::make_unique<Vga>(memory, VgaFamily::kVga, false, std::move(chip));
}

struct AdapterModel {
  const char* name;
  std::unique_ptr<DisplayAdapter> (*make)(SystemMemory&);
};

constexpr AdapterModel kModels[] = {
    {"mda", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Hercules>(m, MonochromeKind::kMda); }},
    {"hercules", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Hercules>(m, MonochromeKind::kHercules); }},
    {"hercules-plus", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Hercules>(m, MonochromeKind::kHerculesPlus); }},
    {"incolor", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<InColor>(m); }},
    {"cga", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Cga>(m, false); }},
    {"mcga", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Vga>(m, VgaFamily::kMcga, false, nullptr); }},
    {"ega", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Vga>(m, VgaFamily::kEga, false, nullptr); }},
    {"ega-mono", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Vga>(m, VgaFamily::kEga, true, nullptr); }},
    {"vga", [](SystemMemory& m) { return MakeVgaWith(m, nullptr); }},
    {"pgc", [](SystemMemory& m) -> std::unique_ptr<DisplayAdapter> { return std::make_unique<Cga>(m, true); }},
    {"et3000", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Et3000>()); }},
    {"et4000", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Et4000>()); }},
    {"trident", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Trident>()); }},
    {"paradise", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Paradise>()); }},
    {"video7", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<VideoSeven>()); }},
    {"ati", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Ati>()); }},
    {"chips", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<ChipsTechnologies>()); }},
    {"ahead-a", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Ahead>(false)); }},
    {"ahead-b", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Ahead>(true)); }},
    {"everex", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<Everex>()); }},
    {"everex-trident", [](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<EverexTrident>()); }},
};

constexpr const char* kDefaultAdapter = "vesa";

// "vesa", "vesa:101,103", "vesa-4k", "vesa-4k:LIST".
bool ParseVesa(std::string_view name, AdapterFactory& factory) {
  int granularity_kb = 64;
  if (name.starts_with("vesa-4k")) {
    granularity_kb = 4;
    name.remove_prefix(7);
  } else if (name.starts_with("vesa")) {
    name.remove_prefix(4);
  } else {
    return false;
  }
  std::vector<std::uint16_t> modes;
  if (name.empty()) {
    modes = {0x100, 0x101, 0x102, 0x103, 0x104, 0x105};
  } else {
    if (name.front() != ':') return false;
    name.remove_prefix(1);
    while (true) {
      std::size_t comma = name.find(',');
      std::string_view item = name.substr(0, comma);
      if (item.size() != 3) return false;
      unsigned value = 0;
      for (char c : item) {
        if (c < '0' || c > '9') return false;
        value = value * 16 + static_cast<unsigned>(c - '0');
      }
      if (value < 0x100 || value > 0x105) return false;
      modes.push_back(static_cast<std::uint16_t>(value));
      if (comma == std::string_view::npos) break;
      name.remove_prefix(comma + 1);
    }
  }
  factory = [modes, granularity_kb](SystemMemory& m) { return MakeVgaWith(m, std::make_unique<VesaBios>(modes, granularity_kb)); };
  return true;
}

std::string AcceptedValues() {
  std::string line;
  for (const std::string& name : AdapterNames()) {
    if (!line.empty()) line += ", ";
    line += name;
  }
  return line + ", each optionally followed by +8514 and/or +xga";
}

}  // namespace

std::vector<std::string> AdapterNames() {
  std::vector<std::string> names;
  for (const auto& model : kModels) names.emplace_back(model.name);
  names.emplace_back("vesa");
  names.emplace_back("vesa:LIST (modes 100-105, e.g. vesa:101,103)");
  names.emplace_back("vesa-4k");
  names.emplace_back("vesa-4k:LIST");
  return names;
}

std::unique_ptr<Machine> CreateMachine(std::string_view typed_name, std::string* error) {
  const std::string_view given = typed_name;
  // Names in any letter case: `VGA` is `vga`.
  std::string lower(typed_name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view name = lower;
  if (name.empty()) name = kDefaultAdapter;
  MachineOptions options;
  // Option boards: "+8514" and "+xga" at the end, in either order.
  for (bool found = true; found;) {
    found = false;
    if (name.ends_with("+8514") && !options.adapter_interface_8514) {
      options.adapter_interface_8514 = true;
      name.remove_suffix(5);
      found = true;
    } else if (name.ends_with("+xga") && !options.xga) {
      options.xga = true;
      name.remove_suffix(4);
      found = true;
    }
  }
  AdapterFactory factory;
  for (const auto& model : kModels) {
    if (name == model.name) factory = model.make;
  }
  if (!factory && !ParseVesa(name, factory)) {
    if (error) *error = "Unknown display adapter \"" + std::string(given) + "\"; accepted values: " + AcceptedValues();
    return nullptr;
  }
  return std::make_unique<PcMachine>(options, factory);
}

}  // namespace pc
