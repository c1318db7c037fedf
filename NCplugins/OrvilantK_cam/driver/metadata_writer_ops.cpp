// Hands the device base the metadata writer's operations when the plug-in is
// loaded, before any device exists: every camera then gets a writer on its
// first-stream Connect and sends its documents through it.
#include <memory>

#include "frame/metadata_seam.h"
#include "metadata/metadata_writer.h"

namespace {

using quillon_mtd::MetadataWriter;

const MetadataWriterOps kWriterOps = {
    [](int32_t width, int32_t height) { return std::make_shared<MetadataWriter>(width, height); },
    [](MetadataWriter& w) { w.SetMotionLevelEnabled(); },
    [](MetadataWriter& w) { w.SetMotionBoxesEnabled(); },
    [](MetadataWriter& w, double level) { w.UpdateMotionLevel(level); },
    [](MetadataWriter& w, const uint8_t* cells, uint32_t cols, uint32_t rows) {
      w.SetMotionGrid(cells, cols, rows);
    },
    [](MetadataWriter& w, std::string& out, int64_t time) {
      w.GetConfigXml(out, static_cast<uint64_t>(time));
    },
    [](MetadataWriter& w, std::string& out, int64_t time) {
      w.GetDataXml(out, static_cast<uint64_t>(time));
    },
};

[[maybe_unused]] const bool g_writerOpsInstalled = (SetMetadataWriterOps(&kWriterOps), true);

}  // namespace
