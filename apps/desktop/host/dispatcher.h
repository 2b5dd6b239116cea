#pragma once
// The one door from the page into the back end: a command name and its JSON arguments in, the
// answer out. No window is involved; the shell, the headless runner and the tests all call it.
//
// Commands run one at a time on the calling thread. An argument that cannot be read refuses the
// request before anything is locked; an unknown name is refused with "Command {} not found".

#include <span>
#include <string_view>

#include "apps/desktop/host/answer.h"
#include "apps/desktop/host/app_state.h"

namespace quorvan::host {

Answer dispatch(AppState& state, std::string_view command, std::string_view args_json);

// Once a raw answer's bytes are sent on: their memory is kept for the next render of that size, whose
// pages are then already faulted in. Any other answer is simply let go.
void reuse_answer(Answer&& answer);

// The 38 command names, in the table's order.
std::span<const std::string_view> command_names();

}  // namespace quorvan::host
