// Small zip archives written by the tests themselves, through minizip's
// writer: plain files, folders, Unix modes, links, and entries whose stored
// CRC is wrong; and byte by byte, for what that writer will not make (sizes
// that lie, data descriptors, zip64 fields, other methods, any name).
#pragma once

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string content;
  uint32_t unixMode = 0;  // 0: an MS-DOS entry without a mode
  bool badCrc = false;
  uint32_t dosAttributes = 0;
};

inline void WriteZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("cannot create " + path);
  for (const ZipEntry& entry : entries) {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2021;
    info.tmz_date.tm_mon = 5;  // June
    info.tmz_date.tm_mday = 7;
    info.tmz_date.tm_hour = 13;
    info.tmz_date.tm_min = 24;
    info.tmz_date.tm_sec = 36;
    info.external_fa = (static_cast<uLong>(entry.unixMode) << 16) | entry.dosAttributes;
    const int madeBy = entry.unixMode ? (3 << 8) | 20 : 20;
    if (entry.badCrc) {
      // Stored raw, so the CRC is whatever the writer says it is.
      zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                              1, 0, 0, 0, nullptr, 0, madeBy, 0, 0);
      zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()));
      zipCloseFileInZipRaw64(zip, entry.content.size(), 0x12345678);
      continue;
    }
    zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                            Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, 0, 0);
    zipWriteInFileInZip(zip, entry.content.data(), static_cast<unsigned>(entry.content.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
}

// The local time the test archives' entries carry.
inline time_t ZipEntryTime() {
  std::tm tm{};
  tm.tm_year = 121;
  tm.tm_mon = 5;
  tm.tm_mday = 7;
  tm.tm_hour = 13;
  tm.tm_min = 24;
  tm.tm_sec = 36;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// An entry written as it stands: data holds the bytes as stored, and crc and
// the sizes are what the headers record, true or not.
struct RawZipEntry {
  std::string name;
  std::string data;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint32_t unixMode = 0100644;
  bool descriptor = false;  // CRC and sizes after the data, zeros in the local header
  bool zip64 = false;       // sizes 0xFFFFFFFF, the true ones in a zip64 extra field
};

inline uint32_t ZipCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A stored entry recording its true CRC and size.
inline RawZipEntry StoredEntry(const std::string& name, const std::string& content,
                               uint32_t unixMode = 0100644) {
  return {name, content, 0, ZipCrc(content), content.size(), content.size(), unixMode};
}

// A deflated entry recording its true CRC and sizes.
inline RawZipEntry DeflatedEntry(const std::string& name, const std::string& content) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return {name, out, Z_DEFLATED, ZipCrc(content), out.size(), content.size()};
}

inline void WriteRawZip(const std::string& path, const std::vector<RawZipEntry>& entries) {
  std::string archive;
  std::string directory;
  const auto put = [](std::string& to, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  const uint16_t dosTime = (13 << 11) | (24 << 5) | (36 / 2);
  const uint16_t dosDate = ((2021 - 1980) << 9) | (6 << 5) | 7;
  for (const RawZipEntry& entry : entries) {
    const uint64_t offset = archive.size();
    const uint32_t small = entry.zip64 ? 0xFFFFFFFFu : 0;
    const uint16_t needed = entry.zip64 ? 45 : 20;
    const uint16_t flags = entry.descriptor ? 0x08 : 0;
    std::string extra;
    if (entry.zip64) {
      put(extra, 0x0001, 2);
      put(extra, 16, 2);
      put(extra, entry.uncompressedSize, 8);
      put(extra, entry.compressedSize, 8);
    }
    const auto sizes = [&](std::string& to, bool local) {
      const bool zeros = local && entry.descriptor;
      put(to, zeros ? 0 : entry.crc, 4);
      put(to, zeros ? 0 : entry.zip64 ? small : entry.compressedSize, 4);
      put(to, zeros ? 0 : entry.zip64 ? small : entry.uncompressedSize, 4);
    };
    put(archive, 0x04034b50, 4);
    put(archive, needed, 2);
    put(archive, flags, 2);
    put(archive, entry.method, 2);
    put(archive, dosTime, 2);
    put(archive, dosDate, 2);
    sizes(archive, true);
    put(archive, entry.name.size(), 2);
    put(archive, extra.size(), 2);
    archive += entry.name + extra + entry.data;
    if (entry.descriptor) {
      put(archive, 0x08074b50, 4);
      put(archive, entry.crc, 4);
      put(archive, entry.compressedSize, entry.zip64 ? 8 : 4);
      put(archive, entry.uncompressedSize, entry.zip64 ? 8 : 4);
    }
    put(directory, 0x02014b50, 4);
    put(directory, (3 << 8) | needed, 2);
    put(directory, needed, 2);
    put(directory, flags, 2);
    put(directory, entry.method, 2);
    put(directory, dosTime, 2);
    put(directory, dosDate, 2);
    sizes(directory, false);
    put(directory, entry.name.size(), 2);
    put(directory, extra.size(), 2);
    put(directory, 0, 6);  // comment length, disk, internal attributes
    put(directory, static_cast<uint64_t>(entry.unixMode) << 16, 4);
    put(directory, offset, 4);
    directory += entry.name + extra;
  }
  const uint64_t directoryOffset = archive.size();
  archive += directory;
  put(archive, 0x06054b50, 4);
  put(archive, 0, 4);
  put(archive, entries.size(), 2);
  put(archive, entries.size(), 2);
  put(archive, directory.size(), 4);
  put(archive, directoryOffset, 4);
  put(archive, 0, 2);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}
