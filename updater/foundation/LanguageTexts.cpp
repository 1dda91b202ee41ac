// Updater's built-in English texts, by number and IDS_ name.
#include "foundation/Language.h"

#include <algorithm>

namespace {

// One row of the built-in table: the number callers pass, the IDS_ name that a language file's
// element carries for the same text, and the English text used when no file gives one.
struct BuiltInText {
  // Rows must be in ascending order of number and each number must be unique, because FindText's
  // binary search depends on both. A row added out of order can make it and its neighbours
  // unfindable.
  int number;
  // This name is the element that GetText looks for in a loaded language file, so renaming it here
  // stops every file's translation of that text from being found.
  const char* name;
  // The English text already holds real line breaks. A language file's text instead writes
  // backslash-n pairs, which GetText converts. Marks such as %s and %d are what
  // FormatLanguageString compares against a file's text.
  const char* text;
};

// 10136 to 10145 have no text.
constexpr BuiltInText kBuiltInTexts[] = {
    {10001, "IDS_GENERAL_OK", "OK"},
    {10002, "IDS_GENERAL_CANCEL", "Cancel"},
    {10003, "IDS_GENERAL_YES", "Yes"},
    {10004, "IDS_GENERAL_NO", "No"},
    {10005, "IDS_GENERAL_NEXT", "Next"},
    {10006, "IDS_GENERAL_FINISH", "Finish"},
    {10007, "IDS_GENERAL_TITLE", "Brackwell Auto-Updater - Update %s"},
    {10008, "IDS_QUESTION_CLOSE", "Are you sure you want to stop updating %s?"},
    {10009, "IDS_QUESTION_CLOSEAPPLICATION",
     "%s needs to be closed before installing the updates.\nDo you want to close %s now? (be sure "
     "to save your work first)"},
    {10010, "IDS_QUESTION_DELETEFILE", "Are you sure you want to delete %s?"},
    {10011, "IDS_QUESTIONTITLE_SURE", "Are you sure?"},
    {10012, "IDS_SILENT_CHECKVERSION", "Checking for new version..."},
    {10013, "IDS_SILENT_DOWNLOAD", "Downloading files..."},
    {10014, "IDS_SILENT_INSTALL", "Installing..."},
    {10015, "IDS_SILENT_WELCOME", "Welcome to Brackwell Auto-Updater!"},
    {10016, "IDS_SILENT_NOTIFICATION", "Auto-Updater notification"},
    {10017, "IDS_SILENT_FINISH", "You are ready!\nNew version: %s"},
    {10018, "IDS_SILENT_ERROR", "Error"},
    {10019, "IDS_SILENT_ROLLBACK", "Rolling back changes..."},
    {10020, "IDS_ERROR_UNKNOWN", "Unknown error"},
    {10021, "IDS_ERROR_NOCONNECTION", "No connection to the internet is available"},
    {10022, "IDS_ERROR_SERVER", "Can't connect to server"},
    {10023, "IDS_ERROR_NODISKSPACE", "Insufficient diskspace! %d mb needed"},
    {10024, "IDS_ERROR_FILENOTFOUND", "File %s not found"},
    {10025, "IDS_ERROR_COPYFILE", "Can't copy file %s"},
    {10026, "IDS_ERROR_DELETEFILE", "Can't delete file %s"},
    {10027, "IDS_ERROR_RUNFILE", "Can't execute file %s"},
    {10028, "IDS_ERROR_CLOSEAPP",
     "You need to close %s before installing updates.\nPlease try again later"},
    {10029, "IDS_ERROR_FILECORRUPT", "File %s is corrupt"},
    {10030, "IDS_ERROR_NONEWVERSION", "No new version available"},
    {10031, "IDS_ERROR_WRITEFILE", "Can't write to file %s"},
    {10032, "IDS_FULL_WELCOME_EXPLANATION",
     "Brackwell Auto-Updater will now check for updates for %s.\n\nMake sure you are connected to "
     "the internet before proceeding.\n\nWhen you are ready, press Next. Auto-Updater will then "
     "check if there is a new version available."},
    {10033, "IDS_FULL_WELCOME_TITLE", "Welcome to Auto-Updater!"},
    {10034, "IDS_FULL_CHECKVERSION_TITLE", "Check for new version"},
    {10035, "IDS_FULL_DOWNLOAD_TITLE", "Download files"},
    {10036, "IDS_FULL_INSTALL_TITLE", "Install updates"},
    {10037, "IDS_FULL_FINISH_TITLE", "Finished"},
    {10038, "IDS_FULL_ROLLBACK_TITLE", "Rolling back changes"},
    {10039, "IDS_FULL_CHECKVERSION_EXPLANATION",
     "Auto-Updater is checking if there is a new version available for %s.\n\nIf there is a new "
     "version available, click Next to begin downloading the latest files."},
    {10040, "IDS_FULL_FILEPROGRESS", "File progress: %s"},
    {10041, "IDS_FULL_TOTALPROGRESS", "Total progress:"},
    {10042, "IDS_FULL_FINISH_EXPLANATION",
     "Update Complete!\n\n%s is updated to the newest version, and you can start using %s "
     "again.\n\nTo be sure you always have the newest version, run Auto-Updater periodically to "
     "check for new versions.\n\nThanks for using Auto-Updater!"},
    {10043, "IDS_FULL_DOWNLOAD_EXPLANATION",
     "Auto-Updater is downloading the new files that are needed to update %s.\n\nThis process can "
     "take a long time depending on your internet connection speed.\n\nWhen Auto-Updater has "
     "finished downloading the files, press Next to install the update."},
    {10044, "IDS_FULL_INSTALL_EXPLANATION",
     "Auto-Updater is installing the new files.\n\nThis can take a while. You can always cancel "
     "the process but this may cause %s to no longer work properly.\n\nIt is possible that "
     "Auto-Updater asks for confirmation of some steps.\n\nWhen ready, please click Next."},
    {10045, "IDS_FULL_CHECKVERSION_FEATURES", "New features in this version"},
    {10046, "IDS_FULL_ROLLBACK_EXPLANATION",
     "Auto-Updater is rolling back the changes to your previous version. If an error occurred, "
     "please try to update again."},
    {10047, "IDS_ACTION_COPY", "%s (copy)"},
    {10048, "IDS_ACTION_DELETE", "%s (delete)"},
    {10049, "IDS_ACTION_RUN", "%s (execute)"},
    {10050, "IDS_ACTION_REGISTRY", "Registry settings"},
    {10051, "IDS_ACTION_INI", "Ini settings"},
    {10052, "IDS_STATUS_CONNECTINGTOSERVER", "Connecting to server..."},
    {10053, "IDS_STATUS_NONEWVERSION",
     "No new version available. You are up to date. Check again later."},
    {10054, "IDS_STATUS_NEWVERSION", "New version (%s) available!"},
    {10055, "IDS_STATUS_INITIALIZING", "Initialising..."},
    {10056, "IDS_ERROR_UNZIPFILE", "Can't unzip file %s"},
    {10057, "IDS_ACTION_UNZIP", "%s (unzip)"},
    {10058, "IDS_ACTION_BACKUP", "%s (backup)"},
    {10059, "IDS_ABOUT_TITLE", "About Updater"},
    {10060, "IDS_ABOUT_UPDATERVERSION", "Updater version:"},
    {10061, "IDS_ABOUT_DEVELOPEDBY", "Auto-Updater was developed by"},
    {10062, "IDS_ABOUT_WEBSITE", "Website:"},
    {10063, "IDS_ABOUT_LANGUAGEVERSION", "Language pack version:"},
    {10064, "IDS_ABOUT_TRANSLATEDBY", "translated by"},
    {10065, "IDS_ABOUT_LANGUAGEUSED", "Language used:"},
    {10066, "IDS_ABOUT_SPECIALTHANKS", "Special thanks to:"},
    {10067, "IDS_ABOUT_THANKS_NAME", "Name"},
    {10068, "IDS_ABOUT_THANKS_REASON", "Reason"},
    {10069, "IDS_FULL_CHECKVERSION_SUBTITLE", "Checking the internet for a new version"},
    {10070, "IDS_FULL_DOWNLOAD_SUBTITLE", "Downloading files from the internet"},
    {10071, "IDS_FULL_INSTALL_SUBTITLE", "Performing actions to update %s"},
    {10072, "IDS_FULL_FINISH_SUBTITLE", "Finished updating %s"},
    {10073, "IDS_FULL_ROLLBACK_SUBTITLE", "Performing actions to restore %s"},
    {10074, "IDS_FULL_SELECTUPDATE_EXPLANATION",
     "There are several updates available for %s. Please select the updates you wish to download "
     "and install. When you click on an item, the description will appear at the right of the "
     "tree.\n\nIf you have selected the updates, please click next."},
    {10075, "IDS_FULL_SELECTUPDATE_TITLE", "Select update"},
    {10076, "IDS_FULL_SELECTUPDATE_SUBTITLE",
     "Select the updates you wish to download and install"},
    {10077, "IDS_FULL_LICENSE_TITLE", "End-user license agreement"},
    {10078, "IDS_FULL_LICENSE_SUBTITLE", "Please read the following license agreement carefully"},
    {10079, "IDS_FULL_LICENSE_AGREE", "I accept the terms in the license agreement"},
    {10080, "IDS_FULL_LICENSE_NOTAGREE", "I do not accept the terms in the license agreement"},
    {10081, "IDS_AUTHENTICATION_EXPLANATION",
     "Authentication for the proxy server is needed in order to download the files.\n\nPlease "
     "enter your proxy username and password in the fields below."},
    {10082, "IDS_AUTHENTICATION_USERNAME", "Username"},
    {10083, "IDS_AUTHENTICATION_PASSWORD", "Password"},
    {10084, "IDS_AUTHENTICATION_TITLE", "Authentication needed"},
    {10085, "IDS_FULL_HTMLMESSAGE_TITLE", "Important Information"},
    {10086, "IDS_FULL_HTMLMESSAGE_SUBTITLE", "Please take your time to read the information"},
    {10087, "IDS_FULL_SELECTUPDATE_MOREINFO", "More information..."},
    {10088, "IDS_CONFIRMATION_STOPUPDATING_TITLE", "Stop updating"},
    {10089, "IDS_CONFIRMATION_STOPUPDATING_EXPLANATION",
     "This update may be required for %s. If you select yes, you can update %s at a later "
     "time.\n\nDo you want to stop and cancel the update process for %s?"},
    {10090, "IDS_CONFIRMATION_DELETEFILE_TITLE", "Delete file"},
    {10091, "IDS_CONFIRMATION_DELETEFILE_EXPLANATION",
     "The file %s needs to be deleted.\n\nIf you select No, the file will not be deleted from your "
     "system. However, this may affect the behaviour of %s.\n\nDo you want to delete %s now? "},
    {10092, "IDS_CONFIRMATION_CLOSEAPPLICATION_TITLE", "Close application"},
    {10093, "IDS_CONFIRMATION_CLOSEAPPLICATION_EXPLANATION",
     "%s needs to be closed before installing the updates.\n\nIf you select No, you will have to "
     "update %s at a later time.\n\nAny unsaved changes to open documents may be lost when "
     "proceeding!\n\nDo you want to close %s now? "},
    {10094, "IDS_CONFIRMATION_TITLE", "Confirmation required"},
    {10095, "IDS_ERROR_TITLE", "Error"},
    {10096, "IDS_ERROR_MORE", "More"},
    {10097, "IDS_ERROR_UNKNOWN_TITLE", "Unknown error"},
    {10098, "IDS_ERROR_UNKNOWN_EXPLANATION", "An unknown error has occurred."},
    {10099, "IDS_ERROR_NOCONNECTION_TITLE", "No connection available"},
    {10100, "IDS_ERROR_NOCONNECTION_EXPLANATION",
     "There is no connection to the internet available."},
    {10101, "IDS_ERROR_NOCONNECTION_MORE",
     "First check if you are connected to the internet to fix this problem.\n\nIf the problem is "
     "not fixed even when connected to the internet, disable the checkconnection setting of "
     "Updater."},
    {10102, "IDS_ERROR_SERVER_TITLE", "Can't connect to server"},
    {10103, "IDS_ERROR_SERVER_EXPLANATION", "Can't connect to the server."},
    {10104, "IDS_ERROR_SERVER_MORE",
     "Probably the server that is hosting the update information is offline or not "
     "reachable.\n\nPlease try again at a later time."},
    {10105, "IDS_ERROR_NODISKSPACE_TITLE", "Insufficient diskspace"},
    {10106, "IDS_ERROR_NODISKSPACE_EXPLANATION", "Insufficient diskspace. There is %d mb needed."},
    {10107, "IDS_ERROR_NODISKSPACE_MORE",
     "Clean up some files on the hard-disk you don't use anymore to create some free space."},
    {10108, "IDS_ERROR_FILENOTFOUND_TITLE", "File not found"},
    {10109, "IDS_ERROR_FILENOTFOUND_EXPLANATION", "File %s not found."},
    {10110, "IDS_ERROR_FILENOTFOUND_MORE",
     "The file is not available on the server.\n\nPlease contact the developer of %s to solve this "
     "problem."},
    {10111, "IDS_ERROR_COPYFILE_TITLE", "Can't copy file"},
    {10112, "IDS_ERROR_COPYFILE_EXPLANATION", "Can't copy file %s."},
    {10113, "IDS_ERROR_COPYFILE_MORE",
     "There can be several reasons for this error. The file is not available or the file is in use "
     "by another application."},
    {10114, "IDS_ERROR_DELETEFILE_TITLE", "Can't delete file"},
    {10115, "IDS_ERROR_DELETEFILE_EXPLANATION", "Can't delete file %s."},
    {10116, "IDS_ERROR_DELETEFILE_MORE",
     "There can be several reasons for this error. The file is not available or the file is in use "
     "by another application."},
    {10117, "IDS_ERROR_RUNFILE_TITLE", "Can't execute file"},
    {10118, "IDS_ERROR_RUNFILE_EXPLANATION", "Can't execute file %s."},
    {10119, "IDS_ERROR_RUNFILE_MORE", "Probably the file does not exist on your system."},
    {10120, "IDS_ERROR_CLOSEAPP_TITLE", "Can't close application"},
    {10121, "IDS_ERROR_CLOSEAPP_EXPLANATION",
     "You need to close %s before installing the updates.\n\nPlease try again later"},
    {10122, "IDS_ERROR_CLOSEAPP_MORE",
     "Before installing, %s must be closed because Updater must overwrite the file.\n\nClose the "
     "application first and run Updater again."},
    {10123, "IDS_ERROR_FILECORRUPT_TITLE", "File corrupt"},
    {10124, "IDS_ERROR_FILECORRUPT_EXPLANATION", "File %s is corrupt."},
    {10125, "IDS_ERROR_FILECORRUPT_MORE",
     "Updater expects a specific file format for this file. This format can't be found in the "
     "file, so it is probably corrupt.\n\nPlease contact the developer of %s to solve this "
     "problem."},
    {10126, "IDS_ERROR_WRITEFILE_TITLE", "Can't write to file"},
    {10127, "IDS_ERROR_WRITEFILE_EXPLANATION", "Can't write to file %s."},
    {10128, "IDS_ERROR_WRITEFILE_MORE",
     "Probably this file is in use by another application.\n\nPlease close the other applications "
     "using the file and try again."},
    {10129, "IDS_ERROR_UNZIPFILE_TITLE", "Can't unzip file"},
    {10130, "IDS_ERROR_UNZIPFILE_EXPLANATION", "Can't unzip file %s."},
    {10131, "IDS_ERROR_UNZIPFILE_MORE",
     "Probably the zip file is corrupt. Try to open the file with another application to see if it "
     "is corrupt. If the file is not corrupt, please contact the developer of %s."},
    {10132, "IDS_INFORMATION_TITLE", "Information"},
    {10133, "IDS_INFORMATION_RESTARTSYSTEM_TITLE", "Restart system"},
    {10134, "IDS_INFORMATION_RESTARTSYSTEM_EXPLANATION",
     "To complete the update of %s, the system needs to be restarted.\n\nWhen you close this "
     "dialog, the system will restart."},
    {10135, "IDS_FULL_FINISH_CREATESHORTCUTS", "Create shortcuts for %s"},
    {10146, "IDS_ACTION_REGISTER", "%s (register)"},
    {10147, "IDS_ACTION_SETFILEATTR", "%s (set file attributes)"},
    {10148, "IDS_CONFIRMATION_REGISTER_TITLE", "Register file"},
    {10149, "IDS_CONFIRMATION_REGISTER_EXPLANATION",
     "The file %s needs to be registered.\n\nIf you select No, the file will not be registered on "
     "your system. However, this may infect the behaviour of %s.\n\nDo you want to register %s "
     "now? "},
    {10150, "IDS_WARNING_REGISTER", "Unable to register file %s"},
    {10151, "IDS_WARNING_TITLE", "Warning"},
    {10152, "IDS_WARNING_REGISTER_TITLE", "Unable to register file"},
    {10153, "IDS_WARNING_REGISTER_EXPLANATION",
     "Updater is unable to register %s on your system.\n\nAsk the administrator to register the "
     "file manually or register the dll yourself."},
    {10154, "IDS_POPUP_BITMAPS", "Popup menu bitmaps"},
    {10155, "IDS_RESTORE_TITLE", "Updater - Restore"},
    {10156, "IDS_RESTORE_EXPLANATION",
     "You are about to restore the previous version of %s. Only restore to an older version if the "
     "current update contains bugs or the developer asked you to do so.\n\nYou can't cancel or "
     "undo the restore progress. %s will be restored to version %s."},
    {10157, "IDS_RESTORE_PROGRESS", "Restore progress:"},
    {10158, "IDS_RESTORE_RESTORE", "Restore"},
    {10159, "IDS_RESTORE_CLOSE", "Close"},
    {10160, "IDS_PROXY_TITLE", "Updater proxy settings"},
    {10161, "IDS_PROXY_DIRECT", "Direct connection to the internet"},
    {10162, "IDS_PROXY_AUTODETECT", "Auto-detect proxy settings (recommended)"},
    {10163, "IDS_PROXY_MANUAL", "Manual proxy configuration:"},
    {10164, "IDS_PROXY_HTTP", "HTTP Proxy:"},
    {10165, "IDS_PROXY_FTP", "FTP Proxy:"},
    {10166, "IDS_PROXY_AUTOCONFIGURL", "Automatic proxy configuration URL:"},
    {10167, "IDS_LOGVIEWER_TITLE", "Updater Log Viewer"},
    {10168, "IDS_LOGVIEWER_NOLOG", "No Updater log is found for %s."},
    {10169, "IDS_AUTHENTICATION_SAVECREDENTIALS", "Save credentials"},
    // Later texts of this program, from 10201: a language file that lacks
    // them leaves them English.
    {10201, "IDS_ERROR_REFUSED_TITLE", "Update refused"},
    {10202, "IDS_ERROR_REFUSED_UNSIGNED_EXPLANATION",
     "%s is not signed: its signature cannot be found on the server, so Updater cannot know who "
     "published it."},
    {10203, "IDS_ERROR_REFUSED_SIGNATURE_EXPLANATION",
     "The signature of %s does not verify: the file was changed after it was signed, or it was "
     "signed with a key that Updater does not trust."},
    {10204, "IDS_ERROR_REFUSED_NOKEY_EXPLANATION",
     "No update can be checked: no publisher key is set, so Updater cannot verify %s."},
    {10205, "IDS_ERROR_REFUSED_REPLAY_EXPLANATION",
     "%s offers an older version than the one installed and does not withdraw the installed "
     "one: it may be an old release sent again."},
    {10206, "IDS_ERROR_REFUSED_SIZE_EXPLANATION",
     "The server sent more of %s than the size the update description gives for it."},
    {10207, "IDS_ERROR_REFUSED_HASH_EXPLANATION",
     "%s is not the file the update description names: its SHA-256 does not match."},
    {10208, "IDS_ERROR_REFUSED_NOHASH_EXPLANATION",
     "The update description gives no SHA-256 for %s, so Updater cannot check it."},
    {10209, "IDS_ERROR_REFUSED_MORE",
     "Updater installs only what the publisher of %s has signed. Nothing was changed on your "
     "system; the reason is also written to the Updater log.\n\nPlease contact the developer of "
     "%s to solve this problem."},
    {10210, "IDS_ERROR_REFUSED_NOKEY_MORE",
     "The settings of Updater name no publisher key (UPDATEINFO PUBLICKEY). Nothing was changed "
     "on your system.\n\nPlease contact the developer of %s to solve this problem."},
    {10211, "IDS_ERROR_REFUSED_UNSIGNED", "Update refused: %s is not signed"},
    {10212, "IDS_ERROR_REFUSED_SIGNATURE", "Update refused: the signature of %s does not verify"},
    {10213, "IDS_ERROR_REFUSED_NOKEY", "Update refused: no publisher key is set"},
    {10214, "IDS_ERROR_REFUSED_REPLAY", "Update refused: %s offers an older version"},
    {10215, "IDS_ERROR_REFUSED_SIZE", "Update refused: %s is larger than signed"},
    {10216, "IDS_ERROR_REFUSED_HASH", "Update refused: %s does not match its SHA-256"},
    {10217, "IDS_ERROR_REFUSED_NOHASH", "Update refused: %s has no SHA-256"},
    {10218, "IDS_FULL_FAILED_TITLE", "Update failed"},
    {10219, "IDS_FULL_FAILED_SUBTITLE", "%s was not changed"},
    {10220, "IDS_FULL_FAILED_EXPLANATION",
     "The update of %s failed before anything was changed: %s is as it was before the "
     "update.\n\nThe error message gave the reason; it is also written to the Updater log. "
     "Please try to update again later."},
    {10221, "IDS_SILENT_FAILED", "Update failed, nothing was changed:\n%s"},
    {10240, "IDS_ERROR_REFUSED_NOSCRAMBLEKEY_EXPLANATION",
     "%s is scrambled, and no key phrase to unscramble it is set (UPDATEINFO SCRAMBLEKEY), so "
     "Updater cannot read it."},
    {10241, "IDS_ERROR_REFUSED_SCRAMBLEKEY_EXPLANATION",
     "%s is scrambled, and the key phrase of Updater's settings (UPDATEINFO SCRAMBLEKEY) does "
     "not unscramble it: the key phrase is not the one it was scrambled with, or the file is "
     "damaged."},
    {10242, "IDS_ERROR_REFUSED_SCRAMBLEKEY_MORE",
     "The update description of %s is signed by its publisher, but it cannot be read without "
     "the key phrase it was scrambled with, which the settings of Updater give. Nothing was "
     "changed on your system; the reason is also written to the Updater log.\n\nPlease "
     "contact the developer of %s to solve this problem."},
    {10243, "IDS_ERROR_REFUSED_NOSCRAMBLEKEY",
     "Update refused: no key phrase is set to unscramble %s"},
    {10244, "IDS_ERROR_REFUSED_SCRAMBLEKEY",
     "Update refused: the key phrase does not unscramble %s"},
    {10245, "IDS_SILENT_FOLDER_REFUSED",
     "Update refused: another account may change %s (the log says how to mend it)"},
};

// Finds a row by number with a binary search over the sorted table and returns null for a number
// that is not listed. GetTextName and GetBuiltInText both go through it.
const BuiltInText* FindText(int number) {
  const auto* end = std::end(kBuiltInTexts);
  // lower_bound gives the first row whose number is not below the one sought. For example, 10140
  // lies in the unlisted gap from 10136 to 10145, so the search lands on row 10146.
  const auto* it = std::lower_bound(std::begin(kBuiltInTexts), end, number,
                                    [](const BuiltInText& t, int n) { return t.number < n; });
  // The landing row counts only when its number equals the one sought. For 10140 the row is 10146,
  // so null is returned. A number above the last row leaves the pointer at end, which also gives
  // null.
  return it != end && it->number == number ? it : nullptr;
}

}  // namespace

// An unlisted number gives an empty name, which GetText treats as having no text, so such a number
// never reaches the language file.
std::string CLanguage::GetTextName(int number) {
  const BuiltInText* t = FindText(number);
  return t ? t->name : "";
}

// For 10007 this returns the window title text with its %s still in place. For an unlisted number
// it returns empty text, which LoadLanguageString returns as it is and FormatLanguageString
// formats as it is.
std::string CLanguage::GetBuiltInText(int number) {
  const BuiltInText* t = FindText(number);
  return t ? t->text : "";
}
