// The task thread of TASK_CHECKVERSION: fetches the update description
// (directly, or from where the selector plug-in says it lies, following the
// description's redirections for older applications), reads it, fetches the
// self-update description and decides whether anything is newer than what
// is installed. It reports exactly one outcome to its owner: WM_TASK_DONE
// (TASK_CHECKVERSION) for a new version, or WM_TASK_ERROR.
//
// The transfers run on the network manager's threads and report back here,
// so the task is a small state machine driven by WM_TRANSFER_DONE and
// WM_TASK_ERROR. Its files lie in the updater temp folder:
// "updateselector.dll" and its signature "updateselector.dll.sig" (deleted
// after use), "updatefile.xml" (deleted after a successful read, kept when
// it cannot be read) and "selfupdate.xml" (deleted before each download and
// after a failed one, so only a file of this run is used).
//
// The selector plug-in is downloaded code: it is loaded only when its
// Ed25519 signature verifies under one of the settings' public keys, and
// exactly the bytes that were verified are loaded, from a private copy.
//
// Nothing downloaded is used unauthenticated. Every description (each
// redirection included) and "selfupdate.xml" has a detached signature beside
// it, fetched from its location with ".sig" appended to the path into
// "<file>.sig" and checked over the file's raw bytes before the file is
// read: a description without a valid one is refused as corrupt, a
// self-update description whose signature cannot be fetched is left out,
// one whose signature is bad is refused. Without a public key in the
// settings the check fails at once. A description of a lower version than
// the installed one, and a self-update to an older updater, are refused as
// replays unless their RECALL names exactly the version they withdraw.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "engine/TaskContext.h"
#include "engine/Thread.h"

class CUpdateFileItem;

class CCheckVersion : public CThread {
 public:
  static constexpr const char* kSelectorFileName = "updateselector.dll";
  static constexpr const char* kSignatureExtension = ".sig";
  static constexpr const char* kDescriptionFileName = "updatefile.xml";
  static constexpr const char* kSelfUpdateFileName = "selfupdate.xml";
  // Redirections followed for one check; one more, or a location met
  // before, ends the check as a failed download.
  static constexpr int kMaxRedirections = 8;
  // The longest location text taken from the plug-in.
  static constexpr size_t kMaxSelectedLocation = 8192;
  // The most a description, the self-update description or a signature
  // may have; a real one is a few KB.
  static constexpr int64_t kMaxDescriptionBytes = 16 * 1024 * 1024;
  // Each of those downloads ends within this many SERVERTIMEOUTs, however
  // the server sends it.
  static constexpr int32_t kDescriptionTimeouts = 12;

  explicit CCheckVersion(STaskContext context = STaskContext::Singletons());

  // The location of a file's detached signature: ".sig" appended to the
  // path, before any query or fragment part.
  static std::string GetSignatureLocation(const std::string& location);
  // Removes what a check fetches into the temp folder (the descriptions, the
  // plug-in and their signatures): for a check cut off midway.
  static void RemoveFetchedFiles(const std::string& tempFolder);

  // The decision's two rules, on the description as it was read.
  bool CheckSections() const;
  bool CheckFiles();

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  // What the transfer under way fetches.
  enum class EPhase {
    Selector,
    SelectorSignature,
    Description,
    DescriptionSignature,
    SelfUpdate,
    SelfUpdateSignature,
    Decision,
  };

  void OnThreadMessage(const SMessage& message);
  void OnTransferDone();
  void OnTaskError();
  void Start();
  void OnSelectorDone();
  void OnSignatureDone();
  // Calls the verified plug-in; empty when it cannot be used.
  std::string CallSelector();
  void DeleteSelectorFiles() const;
  // Downloads a description location over "updatefile.xml"; false (and
  // UPDATE_ERROR_SERVER reported) when it cannot be started.
  bool DownloadDescription(const std::string& location);
  // Fetches the signature of the file just downloaded from location.
  void DownloadSignature(const std::string& location, const char* file);
  // Whether "<file>.sig" verifies the file's bytes; the signature file is
  // deleted either way.
  bool IsSignatureGood(const char* file) const;
  void OnDescriptionSignatureDone(bool fetched);
  void OnDescriptionVerified();
  // Logs why the description is refused and ends the check; the refusal
  // tells the window the same reason.
  void RefuseDescription(const std::string& why, FileRefusal refusal);
  // The name of the description as it was served (the last part of its
  // location, without a query), for the texts of its failure; the name it
  // is kept under when the location has none.
  std::string GetServedDescriptionName() const;
  void OnSelfUpdateDownloaded();
  void OnSelfUpdateSignatureDone(bool fetched);
  void Decide();
  bool IsFileNewer(CUpdateFileItem& file);
  std::string GetRemoteFileDate(const CUpdateFileItem& file, bool withTime);
  // `number`: what goes with the error (a FileRefusal for a refused file).
  void Fail(int32_t error, const std::string& detail, bool end, int64_t number = 0);
  std::string TempPath(const char* name) const;
  // Downloads one of the descriptions or signatures within their limits.
  bool DownloadBounded(const std::string& location, const std::string& path);
  // Removes the description and its signature (a failed or refused one).
  void DeleteDescriptionFiles() const;

  STaskContext m_context;
  EPhase m_phase = EPhase::Description;
  // Where the description under way came from, for its signature.
  std::string m_descriptionLocation;
  int m_redirections = 0;
  std::unordered_set<std::string> m_descriptionLocations;
};
