// The plug-in is assembled from the discovery archive; this file only gives
// the shared library a translation unit of its own.
namespace {
[[maybe_unused]] const char kPluginName[] = "ZAMP_Disc";
}
