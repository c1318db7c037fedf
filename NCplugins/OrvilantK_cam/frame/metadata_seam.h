// The device's narrow view of its metadata writer.  The writer belongs to
// the metadata subsystem, which hands the device these operations once at
// load time; until it has, devices get no writer and send no metadata.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace quillon_mtd {
class MetadataWriter;
}

struct MetadataWriterOps {
  // A new writer of width x height cells.
  std::shared_ptr<quillon_mtd::MetadataWriter> (*create)(int32_t width, int32_t height);
  void (*setMotionLevelEnabled)(quillon_mtd::MetadataWriter& writer);
  void (*setMotionBoxesEnabled)(quillon_mtd::MetadataWriter& writer);
  // Stores the level and marks data pending when the level is enabled.
  void (*updateMotionLevel)(quillon_mtd::MetadataWriter& writer, double level);
  void (*setMotionGrid)(quillon_mtd::MetadataWriter& writer, const uint8_t* cells, uint32_t cols,
                        uint32_t rows);
  // The configuration ("c") and data ("k") documents for a FILETIME.
  void (*getConfigXml)(quillon_mtd::MetadataWriter& writer, std::string& out, int64_t time);
  void (*getDataXml)(quillon_mtd::MetadataWriter& writer, std::string& out, int64_t time);
};

// Called by the metadata subsystem (and by tests); ops must outlive every device.
void SetMetadataWriterOps(const MetadataWriterOps* ops);
const MetadataWriterOps* CurrentMetadataWriterOps();
