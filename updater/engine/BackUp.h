// The backup taken before the install changes a file, a folder, a
// registration or a registry value: what is about to change is saved into
// the rollback folder (or noted as not there) and the action that undoes
// the change goes on CBackupActionList. One worker per item: its owner
// starts it, gives it its owner (StartTransfer) and hears exactly one final
// report, WM_BACKUP_DONE, or WM_TASK_ERROR with the copy's error when the
// backup could not be taken (the change must not be made then, since it
// could not be rolled back). Copy progress goes on as WM_BACKUP_PROGRESS.
//
// The updater's own files (its temp folder with the backups and the journal,
// its log and its instance lock) are never backed up, so that no rollback or
// restore puts an old copy of them back, wherever the application lies.
//
// Paths are taken as RealPath gives them first, so that two ways of naming
// one file are one backup (the first one of a run stands), the backup is of
// the file the change writes, and a saved copy can never leave the rollback
// folder.
#pragma once

#include <string>
#include <vector>

#include "engine/Thread.h"

class CBackupActionList;

class CBackUp : public CThread {
 public:
  enum EKind { File, Folder, Registration, RegistryValue };

  CBackUp(EKind kind, std::string path, CBackupActionList& list);

  // The path absolute against the start-up folder and normalised as text,
  // without a trailing "/". Empty for an empty path.
  static std::string NormalisePath(const std::string& path);
  // Where a write to path lands, the path a backup stands for and the copy
  // journal records: its folder as it really is (links followed, "." and
  // ".." resolved as the system resolves them, a relative one taken from
  // the start-up folder) and its name, without a trailing "/"; a path whose
  // last part is "." or ".." names the folder the system reaches, wholly
  // resolved. A path without links is the same as NormalisePath's. Text normalised alone
  // would name another file after a link followed by "..", and the next
  // start takes up no path with a "." or ".." part.
  static std::string RealPath(const std::string& path);
  // The updater's own files and folders of this run, by RealPath.
  static std::vector<std::string> GetUpdaterOwnPaths();

  // Saves the file or link at path into the rollback folder now, on the
  // caller's thread, and records the copy that puts it back, unless this
  // run saved it already, alone or with a folder backup (which leaves out
  // names that begin with "."), or it is one of the updater's own files.
  // For an unzip about to replace a file.
  // False when it could not be saved or recorded: the file must then stay.
  static bool BackupReplacedFile(CBackupActionList& list, const std::string& path);
  // Records that path, about to be made by an unzip, is to be removed by a
  // rollback, unless an earlier backup of this run already stands for it.
  static bool RecordNewPath(CBackupActionList& list, const std::string& path);
  // When item (normalised) is a link, saves the file it leads to and records
  // the copy that puts it back (or, when that file is not there yet, its
  // removal), unless this run saved it already. A link that leads outside
  // the application folder is refused (false, logged) with refuseOutside,
  // else left to the action, which refuses to write through it. False when
  // the file could not be saved or recorded.
  static bool BackupLinkedFile(CBackupActionList& list, const std::string& item,
                               bool refuseOutside);
  // Records the removal of item, which does not exist: of the topmost of its
  // folders that do not exist either, when there is one, since the change
  // makes them.
  static bool RecordMissing(CBackupActionList& list, const std::string& item);

 protected:
  bool InitInstance() override;
  void OnMessage(const SMessage& message) override;
  int ExitInstance() override;

 private:
  void Start();
  void BackupRegistryValue();
  // noSpace: the text of a copy that found no room left, for the log.
  void Finish(int error, const std::string& noSpace = {});

  const EKind m_kind;
  const std::string m_path;
  CBackupActionList& m_list;
  std::string m_itemPath;
  std::string m_backupPath;
  uint64_t m_worker = 0;
};
