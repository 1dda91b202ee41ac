// Small zip archives written by the tests themselves, through minizip's
// writer: plain files, folders, Unix modes, links, and entries whose stored
// CRC is wrong.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <ctime>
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
