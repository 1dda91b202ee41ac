// Windows that are destroyed while one of the modal loops of Updater's
// dialogs runs (the update process drops its window from inside a dialog's
// nested loop) are hidden at once and deleted only after every such loop
// has unwound, so no dialog returns into a deleted window.
#pragma once

class QObject;

// Counts the modal loops running; the dialogs open one around their loop.
class CModalLoopScope {
 public:
  CModalLoopScope();
  ~CModalLoopScope();
  CModalLoopScope(const CModalLoopScope&) = delete;
  CModalLoopScope& operator=(const CModalLoopScope&) = delete;

  static int GetDepth();
};

// Deletes the object now when no modal loop runs, else after the last ends.
void DeleteWhenUnwound(QObject* object);

// Closes every modal dialog and pop-up menu that shows, as their close box
// would not (a dialog's own handling of a close may ask again): each one's
// loop ends once the code running inside it returns. For a run that has
// ended behind its boxes, so that nothing holds the program open.
void CloseModalWindows();
// The same from any thread: queued to the main thread's loop (nothing when
// the Qt application is not made yet).
void CloseModalWindowsSoon();
