// The export options dialog: one GetUserInputs dialog with a field per choice,
// the answer checked and the dialog shown again with the error in its title
// until it is valid or cancelled, and the choices kept between sessions.
#pragma once

#include <string>

namespace rext {

struct ExportChoices {
  bool embed = false;
  bool convert = false;         // convert the media to the project's rate
  bool consolidate = false;     // copy only the used parts, widened by handleSeconds
  double handleSeconds = 0;
  bool multiMono = false;
  bool timeSelection = false;   // else the whole project
  bool selectedTracks = false;  // else all tracks
};

// The dialog's fields as the dialog shows them, separated by commas.
std::string FormatChoices(const ExportChoices& choices);
// Reads the dialog's answer; false with the error (a short sentence) when a
// field is not one of its choices.
bool ParseChoices(const std::string& fields, ExportChoices& choices, std::string& error);

// Shows the dialog with the choices of the last export as defaults until the
// answer is valid; false when the user cancelled.
bool AskExportChoices(const std::string& title, ExportChoices& choices);
// Keeps the choices for the next export, also after the host restarts.
void RememberChoices(const ExportChoices& choices);

}  // namespace rext
