#pragma once
// Native open-file, open-folder and save-file dialogs (GtkFileChooserNative, so portals work).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace quorvan::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

enum class ChooserKind { OpenFiles, OpenFolder, SaveFile };

struct ChooserRequest {
  ChooserKind kind = ChooserKind::OpenFiles;
  std::string title;
  bool multiple = false;
  std::vector<FileFilter> filters;
  std::string default_path;  // SaveFile: a file name, or a full path whose folder opens
};

// Shows the dialog without blocking; `done` receives the chosen paths, empty when cancelled.
void run_file_chooser(GtkWindow* parent, ChooserRequest request, std::function<void(std::vector<std::string>)> done);

// "pdf" -> "*.[pP][dD][fF]": GTK's patterns are case-sensitive.
std::string case_insensitive_glob(std::string_view extension);

}  // namespace quorvan::platform
