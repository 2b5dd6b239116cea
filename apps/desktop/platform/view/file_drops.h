#pragma once
// Files dropped on the window: their local paths, from the drag's URI list.

#include <string>
#include <vector>

namespace quorvan::platform {

// Local paths of the "file:" URIs, in order; other URIs and paths that are not valid text are
// passed over.
std::vector<std::string> file_paths_from_uris(const std::vector<std::string>& uris);

// Accepts external drags of files on the web view and reports each drop to `on_drop`.
void accept_file_drops(void* web_view, void (*on_drop)(std::vector<std::string> paths, void* data), void* data);

}  // namespace quorvan::platform
