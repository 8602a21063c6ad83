#pragma once
// The file combos of the setup dialogs: a folder's list files of one kind and "None".
#include <string>

class QComboBox;

namespace kv {

// Fills `combo` (without signals) with the folder's files of `extension` and "None", and
// chooses `current`, listing it first when the folder does not have it.
void FillFileCombo(QComboBox* combo, const std::string& folder, const char* extension,
                   const std::string& current);

}  // namespace kv
