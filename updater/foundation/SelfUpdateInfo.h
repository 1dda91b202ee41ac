// The self-update description "selfupdate.xml": the version of the updater
// program that its location offers. The version check fetches it when the
// update description allows self-update; CUpdateInfo::AddSelfUpdate compares
// the offered version with the running one.
//
// One object per process (GetInstance), filled once per run on the version
// check thread. The file is never scrambled and nothing in it is expanded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/DescriptionFault.h"

class CSelfUpdateInfo {
 public:
  static CSelfUpdateInfo& GetInstance();
  // The version starts as the "FileVersion" of the running program, so a
  // description without VERSION announces nothing new.
  CSelfUpdateInfo();

  // Reads SELFUPDATE/VERSION and the LOCATION after it; what is not found
  // (also a missing or unreadable file) leaves its value unchanged. The
  // SHA256 of the new program and RECALL (the running version that an older
  // offered one withdraws) are children of SELFUPDATE anywhere; they are
  // empty when the file read gives none. A damaged file (a zero in its
  // text, see CUpdateInfo::ReadTextFile) is not read: the result says where
  // it is damaged, and is none for every other file.
  std::optional<SDescriptionFault> Read(const std::string& path);
  std::string GetLocation() const { return m_location; }
  std::string GetVersion() const { return m_version; }
  // 64 lower-case hexadecimal digits, or empty.
  std::string GetSha256() const { return m_sha256; }
  // The new program's size beside its SHA256; -1 when none is given.
  int64_t GetSize() const { return m_size; }
  std::string GetRecall() const { return m_recall; }
  // What makes the file read last damaged (its SHA256 size attribute, as
  // the log shows it, when that is no number of bytes); empty when nothing.
  const std::string& GetDamage() const { return m_damage; }
  // The "FileVersion" of the running program.
  static std::string GetOwnVersion();

  // The same reading as the update description's (CUpdateInfo::ReadTextFile).
  static std::string ReadTextFile(const std::string& path);

 private:
  std::string m_location;
  std::string m_version;
  std::string m_sha256;
  int64_t m_size = -1;
  std::string m_recall;
  std::string m_damage;
};
