#pragma once

// The questions the model asks the user, answered by the desktop's own
// dialogs: the open, save and folder panels behind FilePanels and the
// confirmation behind AppModel::confirm. While the system is testing no
// dialog ever shows (the panels answer no choice, a question is not
// confirmed).
namespace SystemDialogs {

// Installs the dialogs, replacing what was there.
void install();
// Installs each dialog whose hook is still empty, so that hooks a test or
// the self-test set keep their answers. The screens that act through the
// dialogs call it when they are built.
void ensureInstalled();

} // namespace SystemDialogs
