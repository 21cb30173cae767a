// Finding and loading the NetCDF writer's plugin (netcdf_plugin.h).
#pragma once

#include <string>

namespace rainseries {

struct NetcdfPlugin;

// The NetCDF writer's plugin of this build, loaded at the first call (later
// calls give the same answer). It is looked for only in fixed places relative
// to the running program, never where the environment or the working folder
// says, so that no outside input chooses the code that runs: beside the
// program (the build tree, where the programs and the plugin share apps/), then
// in <the program's folder>/../lib/rainseries (an installed program: bin/ and
// <libdir>/rainseries under one prefix). The first of them that exists is
// loaded with RTLD_NOW | RTLD_LOCAL by its absolute path.
//
// Returns nullptr with the reason when there is none to use: the places looked
// in when neither exists; the file and the loader's reason when it cannot be
// loaded or is not the writer; the file and both builds when it is the plugin
// of another build; or that this build has no NetCDF output at all.
const NetcdfPlugin* netcdfPlugin(std::string& reason);

}  // namespace rainseries
