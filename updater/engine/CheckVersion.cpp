/*
 * Fetches, authenticates and evaluates the update description on a thread of its own. The work is
 * driven by messages from the network manager. Start chooses the first transfer: the selector
 * plug-in or the configured description. After that, each WM_TRANSFER_DONE or WM_TASK_ERROR is
 * handled by the step that m_phase names, and each handler sets the next phase before it starts
 * the next download. Every fetched file is verified against its detached signature before it is
 * loaded or parsed. Redirections are followed within a bound. The run ends in Decide or Fail,
 * which post the one outcome to the owner and quit.
 */
#include "engine/CheckVersion.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "engine/ConnectionProbe.h"
#include "engine/Internet.h"
#include "engine/TaskProtocol.h"
#include "foundation/Functions.h"
#include "foundation/InstalledSections.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Settings.h"
#include "foundation/TextFormat.h"
#include "foundation/UpdateInfo.h"
#include "platform/FileRead.h"
#include "platform/Signature.h"

namespace {

void RemoveFile(const std::string& path) {
  // The error_code overload never throws, so removing a file that is absent or cannot be removed
  // does nothing.
  std::error_code error;
  std::filesystem::remove(path, error);
}

bool IsUnknownDate(const std::string& date) {
  // Both placeholder values CFunctions uses for "no date" count as unknown, whether the date was
  // asked with time or without.
  return date == CFunctions::kNoDate || date == CFunctions::kNoDateTime;
}

// Loads the bytes from a private in-memory copy, so what is loaded is what
// was verified, whatever happens to the file on disk meanwhile.
std::string CallSelectUpdate(const std::string& bytes, size_t maxLength) {
  // An anonymous in-memory file with MFD_CLOEXEC is used, so the descriptor is not inherited by a
  // program started with exec. Any failure here returns an empty location.
  const int fd = ::memfd_create("updateselector", MFD_CLOEXEC);
  if (fd < 0) return {};
  bool bWritten = true;
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. A result of
  // 0 or -1 ends the loop with bWritten false, and nothing is loaded.
  for (size_t done = 0; bWritten && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    bWritten = n > 0;
    if (n > 0) done += static_cast<size_t>(n);
  }
  std::string location;
  if (bWritten) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // dlopen opens the memory file through its /proc path. RTLD_NOW resolves every symbol at load
    // time, and RTLD_LOCAL keeps the plug-in's symbols out of later lookups.
    if (void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      using SelectUpdateFunction = const char* (*)();
      auto select = reinterpret_cast<SelectUpdateFunction>(::dlsym(library, "SelectUpdate"));
      if (select != nullptr) {
        // The text is copied before dlclose because it may lie in the library's memory. strnlen
        // limits it to maxLength bytes even when it has no terminator, and a null result leaves
        // the location empty.
        if (const char* text = select()) location.assign(text, ::strnlen(text, maxLength));
      }
      ::dlclose(library);
    }
  }
  ::close(fd);
  return location;
}

}  // namespace

CCheckVersion::CCheckVersion(STaskContext context) : CThread("CCheckVersion"), m_context(context) {}

namespace {

std::string WithSignatureExtension(const std::string& location) {
  // A file path keeps its "?" and "#"; only a URL has a query part.
  const size_t scheme = location.find("://");
  const size_t end =
      scheme == std::string::npos ? std::string::npos : location.find_first_of("?#", scheme + 3);
  constexpr std::string_view kExtension = CCheckVersion::kSignatureExtension;
  if (end == std::string::npos) return location + std::string(kExtension);
  return location.substr(0, end) + std::string(kExtension) + location.substr(end);
}

}  // namespace

std::string CCheckVersion::GetSignatureLocation(const std::string& location) {
  std::string signature = WithSignatureExtension(location);
  // Shown as its location is, without the credentials the run put in.
  CLog::GetInstance().KeepShownLocation(signature,
                                        WithSignatureExtension(MaskLocation(location)));
  return signature;
}

void CCheckVersion::RemoveFetchedFiles(const std::string& tempFolder) {
  // Removes each of the three files a check fetches, together with its ".sig".
  for (const char* name : {kDescriptionFileName, kSelectorFileName, kSelfUpdateFileName}) {
    RemoveFile(tempFolder + name);
    RemoveFile(tempFolder + name + kSignatureExtension);
  }
}

std::string CCheckVersion::TempPath(const char* name) const {
  return m_context.paths->GetUpdaterTempFolder() + name;
}

bool CCheckVersion::DownloadBounded(const std::string& location, const std::string& path) {
  STransferLimits limits;
  limits.maxBytes = kMaxDescriptionBytes;
  // A SERVERTIMEOUT of 0 or less counts as 1, so the limit never drops to zero; with a timeout of
  // 0 it is 12.
  limits.maxMilliseconds =
      kDescriptionTimeouts * std::max(m_context.settings->GetServerTimeout(), 1);
  return m_context.internet->DownloadFile(location, path, false, limits);
}

void CCheckVersion::DeleteDescriptionFiles() const {
  RemoveFile(TempPath(kDescriptionFileName));
  RemoveFile(TempPath(kDescriptionFileName) + kSignatureExtension);
}

bool CCheckVersion::InitInstance() {
  m_phase = EPhase::Description;
  // The owning process made itself the owner first; from here on, transfer reports come to this
  // thread.
  m_context.internet->SetOwnerThread(GetRef());
  return true;
}

int CCheckVersion::ExitInstance() {
  // Stops the transfer under way so that no report arrives for a thread that has ended.
  m_context.internet->StopTransfer();
  return CThread::ExitInstance();
}

void CCheckVersion::OnMessage(const SMessage& message) {
  switch (message.m_id) {
    case WM_TASK_CONTROL:
      OnThreadMessage(message);
      break;
    case WM_TRANSFER_DONE:
      OnTransferDone();
      break;
    case WM_TASK_ERROR:
      OnTaskError();
      break;
  }
}

void CCheckVersion::OnThreadMessage(const SMessage& message) {
  switch (message.m_wParam) {
    case TASKCTL_START:
      Start();
      break;
    // Finish and cancel both quit without a report; the owner ends the run by itself.
    case TASKCTL_FINISH:
    case TASKCTL_CANCEL:
      PostQuit();
      break;
      // TASKCTL_PAUSE and TASKCTL_RESUME: a thread that closed its own gate
      // could never read the resume; the about box holds it from outside.
  }
}

void CCheckVersion::Fail(int32_t error, const std::string& detail, bool end, int64_t number) {
  // The error goes in wParam with the detail text, and the number goes in lParam. With end false
  // the thread keeps running until its owner ends it.
  SMessage message = SMessage::WithText(WM_TASK_ERROR, error, detail);
  message.m_lParam = number;
  PostToOwner(std::move(message));
  if (end) PostQuit();
}

void CCheckVersion::Start() {
  m_phase = EPhase::Description;
  m_redirections = 0;
  m_descriptionLocations.clear();
  const CSettings& settings = *m_context.settings;
  if (settings.GetPublicKeys().empty()) {
    m_context.log->WriteOwn(
        "No update can be checked: UPDATEINFO PUBLICKEY is not set, so no update description "
        "can be verified");
    // With no selector, the configured description is named in the failure. With a selector the
    // location is unknown, so the empty location gives kDescriptionFileName.
    m_descriptionLocation =
        settings.GetUpdateSelectorUrl().empty() ? settings.GetUpdateInfoUrl() : std::string();
    Fail(UPDATE_ERROR_FILE_CORRUPT, GetServedDescriptionName(), true, REFUSAL_NO_KEY);
    return;
  }
  if (settings.GetCheckConnection() && !CheckInternetConnection(settings, *m_context.log)) {
    Fail(UPDATE_ERROR_NO_CONNECTION, {}, true);
    return;
  }
  const std::string selector = settings.GetUpdateSelectorUrl();
  if (!selector.empty()) {
    m_phase = EPhase::Selector;
    // Any leftover plug-in and signature are deleted first, so only a file from this run can be
    // verified and loaded.
    DeleteSelectorFiles();
    if (!m_context.internet->DownloadFile(selector, TempPath(kSelectorFileName), false))
      Fail(UPDATE_ERROR_SERVER, {}, false);
    return;
  }
  const std::string url = settings.GetUpdateInfoUrl();
  // The first location is recorded so that a redirection back to it counts as a loop.
  m_descriptionLocations.insert(url);
  // DownloadDescription has already reported the failure to the owner; this only adds the log
  // line.
  if (!DownloadDescription(url)) {
    m_context.log->WriteOwn(
        FormatText("Downloading Update List Error: URL-%s, Path-%supdatefile.xml",
                   {MaskLocation(url), m_context.paths->GetUpdaterTempFolder()}));
  }
}

void CCheckVersion::DeleteSelectorFiles() const {
  RemoveFile(TempPath(kSelectorFileName));
  RemoveFile(TempPath(kSelectorFileName) + kSignatureExtension);
}

void CCheckVersion::OnTransferDone() {
  switch (m_phase) {
    case EPhase::Selector:
      OnSelectorDone();
      break;
    case EPhase::SelectorSignature:
      OnSignatureDone();
      break;
    case EPhase::Description:
      // The phase is set before the signature download so that its report arrives as
      // DescriptionSignature.
      m_phase = EPhase::DescriptionSignature;
      DownloadSignature(m_descriptionLocation, kDescriptionFileName);
      break;
    case EPhase::DescriptionSignature:
      OnDescriptionSignatureDone(true);
      break;
    case EPhase::SelfUpdate:
      OnSelfUpdateDownloaded();
      break;
    case EPhase::SelfUpdateSignature:
      OnSelfUpdateSignatureDone(true);
      break;
    case EPhase::Decision:
      Decide();
      break;
  }
}

void CCheckVersion::OnTaskError() {
  switch (m_phase) {
    case EPhase::SelectorSignature:
      // No signature: the plug-in is not used.
      OnSignatureDone();
      break;
    case EPhase::DescriptionSignature:
      OnDescriptionSignatureDone(false);
      break;
    case EPhase::SelfUpdate:
      // A partial file must not be taken for the self-update description.
      RemoveFile(TempPath(kSelfUpdateFileName));
      Decide();
      break;
    case EPhase::SelfUpdateSignature:
      OnSelfUpdateSignatureDone(false);
      break;
    default:
      // What came of a failed transfer is not kept.
      if (m_phase == EPhase::Selector) DeleteSelectorFiles();
      DeleteDescriptionFiles();
      // These are the Selector, Description and Decision phases; a failed transfer here ends the
      // check.
      Fail(UPDATE_ERROR_SERVER, kDescriptionFileName, true);
      break;
  }
}

void CCheckVersion::OnSelectorDone() {
  // A signature download that cannot start is treated like an absent signature. CallSelector then
  // finds no ".sig", returns empty, and the check fails with a server error.
  m_phase = EPhase::SelectorSignature;
  const std::string location = GetSignatureLocation(m_context.settings->GetUpdateSelectorUrl());
  if (!DownloadBounded(location, TempPath(kSelectorFileName) + kSignatureExtension)) {
    OnSignatureDone();
  }
}

std::string CCheckVersion::CallSelector() {
  const std::vector<std::string> keys = m_context.settings->GetPublicKeys();
  std::string bytes;
  std::string signature;
  // No keys, a file that cannot be read, or a signature that does not verify all give an empty
  // location, and the plug-in is never loaded.
  if (keys.empty() || !platform::ReadWholeFile(TempPath(kSelectorFileName), bytes) ||
      !platform::ReadWholeFile(TempPath(kSelectorFileName) + std::string(kSignatureExtension),
                               signature) ||
      !platform::VerifySignature(bytes, signature, keys))
    return {};
  return CallSelectUpdate(bytes, kMaxSelectedLocation);
}

void CCheckVersion::OnSignatureDone() {
  const std::string location = CallSelector();
  // The plug-in files are deleted whether or not the plug-in was used.
  DeleteSelectorFiles();
  if (location.empty()) {
    m_phase = EPhase::Description;
    Fail(UPDATE_ERROR_SERVER, {}, false);
    return;
  }
  // The location the plug-in chose is recorded for loop detection, like the configured one.
  m_descriptionLocations.insert(location);
  DownloadDescription(location);
}

bool CCheckVersion::DownloadDescription(const std::string& location) {
  m_phase = EPhase::Description;
  m_descriptionLocation = location;
  // A signature left by an earlier description or redirection is removed, so only the new one can
  // verify the new file.
  RemoveFile(TempPath(kDescriptionFileName) + kSignatureExtension);
  if (DownloadBounded(location, TempPath(kDescriptionFileName))) return true;
  Fail(UPDATE_ERROR_SERVER, {}, false);
  return false;
}

void CCheckVersion::DownloadSignature(const std::string& location, const char* file) {
  const std::string signature = TempPath(file) + kSignatureExtension;
  RemoveFile(signature);
  // A signature download that cannot start is posted back as WM_TASK_ERROR, so OnTaskError handles
  // it in the signature phase as a signature that could not be fetched.
  if (!DownloadBounded(GetSignatureLocation(location), signature)) Post(WM_TASK_ERROR);
}

bool CCheckVersion::IsSignatureGood(const char* file) const {
  const std::string signaturePath = TempPath(file) + kSignatureExtension;
  std::string bytes;
  std::string signature;
  const bool bGood =
      platform::ReadWholeFile(TempPath(file), bytes) &&
      platform::ReadWholeFile(signaturePath, signature) &&
      platform::VerifySignature(bytes, signature, m_context.settings->GetPublicKeys());
  RemoveFile(signaturePath);
  return bGood;
}

void CCheckVersion::RefuseDescription(const std::string& why, FileRefusal refusal) {
  DeleteDescriptionFiles();
  m_context.log->WriteOwn("Update description refused (" + why +
                          "): " + MaskLocation(m_descriptionLocation));
  Fail(UPDATE_ERROR_FILE_CORRUPT, GetServedDescriptionName(), true, refusal);
}

std::string CCheckVersion::GetServedDescriptionName() const {
  std::string_view location = m_descriptionLocation;
  // The query or fragment is cut off before the last part is taken; when that part is empty, the
  // name the file is kept under is used instead.
  location = location.substr(0, location.find_first_of("?#"));
  const std::string name = GetTextAfterLast(location);
  return name.empty() ? kDescriptionFileName : name;
}

void CCheckVersion::OnDescriptionSignatureDone(bool fetched) {
  if (!fetched) {
    RefuseDescription("its signature " + MaskLocation(GetSignatureLocation(m_descriptionLocation)) +
                          " cannot be fetched",
                      REFUSAL_UNSIGNED);
    return;
  }
  if (!IsSignatureGood(kDescriptionFileName)) {
    // A key that is not trusted and a change after signing look alike: a
    // bare signature cannot tell them apart.
    RefuseDescription(
        "its signature does not verify with any key of PUBLICKEY: it was changed after it was "
        "signed, or signed with a key that UPDATEINFO PUBLICKEY does not hold",
        REFUSAL_SIGNATURE);
    return;
  }
  OnDescriptionVerified();
}

void CCheckVersion::OnDescriptionVerified() {
  CUpdateInfo& info = *m_context.info;
  const std::string path = TempPath(kDescriptionFileName);
  const std::string redirection = info.GetSequenceLocation(path);
  if (!redirection.empty()) {
    // insert fails for a location already seen, which makes it a loop. Otherwise the counter
    // rises: after 8 followed redirections, a ninth makes 9 > 8 and is refused.
    const bool bLoop = !m_descriptionLocations.insert(redirection).second;
    if (bLoop || ++m_redirections > kMaxRedirections) {
      m_context.log->WriteOwn(
          "Update description redirection refused (" +
          std::string(bLoop ? "a location met before" : "too many redirections") +
          "): " + MaskLocation(redirection));
      Fail(UPDATE_ERROR_SERVER, kDescriptionFileName, true);
      return;
    }
    // The redirected description goes through the same download, signature and verification steps
    // again.
    DownloadDescription(redirection);
    return;
  }
  if (!info.LoadUpdateFile(path)) {
    // A wrong key phrase is no corrupt file: the parse error says which.
    int64_t refusal = REFUSAL_DAMAGED;
    if (info.GetScrambleKeyFault() == CUpdateInfo::EScrambleKeyFault::NoKeyPhrase)
      refusal = REFUSAL_NO_SCRAMBLE_KEY;
    if (info.GetScrambleKeyFault() == CUpdateInfo::EScrambleKeyFault::KeyPhrase)
      refusal = REFUSAL_SCRAMBLE_KEY;
    // The description file is not deleted on this path, so the file that could not be read stays
    // in the temp folder.
    Fail(UPDATE_ERROR_FILE_CORRUPT, GetServedDescriptionName(), true, refusal);
    return;
  }
  // A signed description of an older release, replayed, must not bring it
  // back; the publisher withdraws a release by naming it in RECALL.
  const CFunctions& functions = *m_context.functions;
  const std::string installed = m_context.settings->GetApplicationVersion();
  // A result of 2 means the description's version is lower than the installed one. For example,
  // with 3.1 installed, a 3.0 description that recalls 3.1 passes, while one that recalls 3.0 is
  // refused as a replay.
  if (functions.CompareVersions(info.GetVersion(), installed) == 2 &&
      functions.CompareVersions(info.GetRecall(), installed) != 0) {
    RefuseDescription("its version " + info.GetVersion() + " is lower than the installed version " +
                          installed + " and it recalls no such version",
                      REFUSAL_REPLAY);
    return;
  }
  // Once the description has been read, its file is no longer needed.
  RemoveFile(path);
  if (!info.IsSelfUpdate()) {
    Decide();
    return;
  }
  // No address, no self-update description: the check goes on without it.
  const std::string selfUpdate = m_context.settings->GetSelfUpdateUrl();
  RemoveFile(TempPath(kSelfUpdateFileName));
  m_phase = EPhase::SelfUpdate;
  // Without an address, or when the download cannot start, a WM_TRANSFER_DONE is posted in the
  // Decision phase, so Decide runs from the message loop.
  if (selfUpdate.empty() || !DownloadBounded(selfUpdate, TempPath(kSelfUpdateFileName))) {
    m_phase = EPhase::Decision;
    Post(WM_TRANSFER_DONE);
  }
}

void CCheckVersion::OnSelfUpdateDownloaded() {
  m_phase = EPhase::SelfUpdateSignature;
  DownloadSignature(m_context.settings->GetSelfUpdateUrl(), kSelfUpdateFileName);
}

void CCheckVersion::OnSelfUpdateSignatureDone(bool fetched) {
  if (!fetched) {
    // As a self-update description that could not be fetched: the check
    // goes on without it.
    m_context.log->WriteOwn(
        "Self-update description left out: its signature " +
        MaskLocation(GetSignatureLocation(m_context.settings->GetSelfUpdateUrl())) +
        " cannot be fetched");
    // Both the self-update description and its signature file are removed, so Decide finds no
    // self-update to add.
    RemoveFile(TempPath(kSelfUpdateFileName));
    RemoveFile(TempPath(kSelfUpdateFileName) + kSignatureExtension);
    Decide();
    return;
  }
  if (!IsSignatureGood(kSelfUpdateFileName)) {
    m_context.log->WriteOwn(
        "Self-update description refused (its signature does not verify with any key of "
        "PUBLICKEY: it was changed after it was signed, or signed with a key that UPDATEINFO "
        "PUBLICKEY does not hold): " +
        MaskLocation(m_context.settings->GetSelfUpdateUrl()));
    RemoveFile(TempPath(kSelfUpdateFileName));
    Fail(UPDATE_ERROR_FILE_CORRUPT, kSelfUpdateFileName, true, REFUSAL_SIGNATURE);
    return;
  }
  Decide();
}

void CCheckVersion::Decide() {
  m_phase = EPhase::Decision;
  CUpdateInfo& info = *m_context.info;
  const std::string selfUpdate = TempPath(kSelfUpdateFileName);
  std::error_code error;
  // The self-update file is added only if it exists; if AddSelfUpdate refuses it, the file is
  // removed and the check ends as a replay.
  if (std::filesystem::exists(selfUpdate, error) && !info.AddSelfUpdate(selfUpdate)) {
    // It offers an older updater than the running one and withdraws nothing.
    RemoveFile(selfUpdate);
    Fail(UPDATE_ERROR_FILE_CORRUPT, kSelfUpdateFileName, true, REFUSAL_REPLAY);
    return;
  }
  // A lower version was taken only as the recall of the installed one
  // (OnDescriptionVerified): it keeps the recalled release from those that
  // do not have it yet, and installs nothing where it is installed, neither
  // its files nor a section that looks newer than what "sections.xml" says.
  const std::string installed = m_context.settings->GetApplicationVersion();
  // Only a recall can reach this point with a lower version, and it is reported as no new version.
  if (m_context.functions->CompareVersions(info.GetVersion(), installed) == 2) {
    m_context.log->WriteOwn("Nothing is installed: the update description's version " +
                            info.GetVersion() + " is lower than the installed version " +
                            installed + ", which it recalls");
    PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_NO_NEW_VERSION);
    PostQuit();
    return;
  }
  bool bNewVersion = false;
  // With separate checks, only the files decide. Otherwise a newer section or a higher overall
  // version (a result of 1) is enough.
  if (info.IsCheckSeparately()) {
    bNewVersion = CheckFiles();
  } else {
    bNewVersion =
        CheckSections() || m_context.functions->CompareVersions(info.GetVersion(), installed) == 1;
  }
  if (bNewVersion) {
    PostToOwner(WM_TASK_DONE, TASK_CHECKVERSION);
  } else {
    PostToOwner(WM_TASK_ERROR, UPDATE_ERROR_NO_NEW_VERSION);
  }
  PostQuit();
}

bool CCheckVersion::CheckSections() const {
  const CUpdateInfo& info = *m_context.info;
  for (int i = 0; i < info.GetSectionCount(); ++i) {
    const CUpdateSection& section = *info.GetSection(i);
    // The section's version is compared with the version "sections.xml" holds under the same name;
    // the first newer one is enough.
    if (m_context.functions->CompareVersions(
            section.GetVersion(), m_context.sections->GetVersion(section.GetName())) == 1)
      return true;
  }
  return false;
}

bool CCheckVersion::CheckFiles() {
  bool bAny = false;
  CUpdateInfo& info = *m_context.info;
  for (int i = 0; i < info.GetFileCount(); ++i) {
    CUpdateFileItem& file = *info.GetFile(i);
    file.SetToUpdate(false);
    // The newness test runs for every file before bAny is combined, so each file gets its own flag
    // and none are skipped.
    const bool bNewer = IsFileNewer(file);
    file.SetToUpdate(bNewer);
    bAny = bAny || bNewer;
  }
  return bAny;
}

bool CCheckVersion::IsFileNewer(CUpdateFileItem& file) {
  const CFunctions& functions = *m_context.functions;
  const std::string& check = file.GetCheck();
  const std::string& local = file.GetLocation();
  // A check kind that is not version, date, datetime or hash counts as newer (see the final
  // return).
  if (check == "version") {
    return functions.CompareVersions(file.GetVersion(), functions.GetFileVersion(local)) == 1;
  }
  if (check == "date" || check == "datetime") {
    const bool bWithTime = check == "datetime";
    // A date given in the FILE entry is preferred; the server's date is asked for only when the
    // entry has none.
    const std::string expected =
        file.GetDate().empty() ? GetRemoteFileDate(file, bWithTime) : file.GetDate();
    if (IsUnknownDate(expected) && file.GetDate().empty()) {
      m_context.log->WriteOwn("The " + check + " check of " + file.GetName() + " (" + local +
                              ") has no date to compare: the FILE gives no date, and no download "
                              "location gave the server's; it is taken as not newer");
      return false;
    }
    // A result above 0 means the expected date is later than the local file's date, so the file
    // counts as newer.
    return CFunctions::CompareDates(expected, bWithTime ? functions.GetFileDateTime(local)
                                                        : functions.GetFileDate(local)) > 0;
  }
  // Any difference in the hash counts as newer, whatever the direction.
  if (check == "hash") return file.GetHash() != functions.GetFileHash(local);
  return true;
}

std::string CCheckVersion::GetRemoteFileDate(const CUpdateFileItem& file, bool withTime) {
  std::set<std::string> asked;
  for (int a = 0; a < file.GetActionCount(); ++a) {
    const auto* download = dynamic_cast<const CFileDownloadAction*>(file.GetAction(a));
    if (download == nullptr) continue;
    for (int l = 0; l < download->GetLocationCount(); ++l) {
      const std::string& location = download->GetLocation(l);
      // Each location is asked only once, even when several download actions list it; the first
      // known date is used.
      if (!asked.insert(location).second) continue;
      const std::string date = withTime ? m_context.internet->GetRemoteDateTime(location)
                                        : m_context.internet->GetRemoteDate(location);
      if (!IsUnknownDate(date)) return date;
    }
  }
  // When no location gives a date, the no-date value is returned, and IsFileNewer treats it as
  // unknown.
  return CFunctions::kNoDate;
}
