#include <iostream>

#include "app/pack/pack.h"

namespace apphost {

int Pack(const PackOptions& options) {
  const std::string name = PackageName(options.game);
  if (!options.force && PackageIsCurrent(options.game, options.out)) {
    std::cout << "apphost pack: " << name << " is up to date in " << options.out << "\n";
    return 0;
  }
  std::string error;
  const PackResult r = PackGame(options.game, options.out, &error);
  if (!r.ok) {
    std::cerr << "apphost pack: " << error << "\n";
    return 1;
  }
  std::cout << "apphost pack: " << name << " (main_version " << r.settings.mainVersion << ", "
            << RouteName(r.settings.route) << " route"
            << (r.settings.route == PackRoute::Zip
                    ? " in " + std::to_string(r.settings.zipParts) + " part(s)"
                    : std::string())
            << ", Lua as " << (r.settings.bytecode ? "byte code" : "source") << ", "
            << r.listedFiles << " listed files)\n  " << r.linuxDir.string() << "\n  "
            << r.apk.string() << "\n";
  if (!r.bundles.empty()) {
    std::cout << "  " << r.bundles.size() << " asset bundles:\n";
    for (const auto& b : r.bundles) std::cout << "    " << b << "\n";
  }
  return 0;
}

}  // namespace apphost
