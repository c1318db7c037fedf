// The plug-in is assembled from its subsystems' archives; this file only gives
// the shared library a translation unit of its own.
namespace {
[[maybe_unused]] const char kPluginName[] = "OrvilantK_cam";
}
