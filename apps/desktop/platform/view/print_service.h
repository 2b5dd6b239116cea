#pragma once
// Printing a PDF through GTK's print dialog: the file goes to the printer as the job's source.

#include <expected>
#include <functional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace quorvan::platform {

// Answers true when the job was handed to the printer, false when the user cancelled.
using PrintDone = std::function<void(std::expected<bool, std::string>)>;

void print_pdf_file(GtkWindow* parent, const std::string& path, std::string job_title, PrintDone done);

// The file can be read and begins with the "%PDF-" header.
bool is_pdf_file(const std::string& path);

}  // namespace quorvan::platform
