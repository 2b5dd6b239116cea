import { options, render } from "preact";
import "./styles/base.css";
import "./styles/shell.css";
import "./styles/popup.css";
import "./styles/workspace.css";
import "./styles/page.css";
import "./styles/annotate.css";
import "./styles/panels.css";
import "./styles/edit.css";
import { installErrorCollector } from "./shell/error_collector";
import { DesktopShell } from "./workspace/DesktopShell";
import { runSelfTest } from "./selftest/self_test";
import { applyDensity, applyTheme } from "./foundation/themes";
import { readDensity, readTheme } from "./foundation/storage";
import { invoke } from "./engine/wire";
import { currentShell } from "./shell/services";
import type { FirstPageReport } from "./shell/first_page_report";
import { watchFirstPage } from "./shell/first_page_report";
import { effectsAfterFirstFrame } from "./shell/first_frame";
import { holdEarlyEvents } from "./shell/early_events";

installErrorCollector(window);
// The files of the command line are asked for before anything renders.
const pendingFiles = invoke("take_pending_files");
pendingFiles.catch(() => undefined);
// The stored look applies before the first paint; each tab keeps it up to date afterwards.
applyTheme(readTheme());
applyDensity(readDensity());

const root = document.getElementById("root");
// The shell's events are listened to now: the handlers come with the effects, after the first frame.
const injected = currentShell();
const heldShell = injected ? holdEarlyEvents(injected) : undefined;
effectsAfterFirstFrame(options);
if (root) render(<DesktopShell shell={heldShell} hooks={{ selfTest: runSelfTest, pendingFiles }} />, root);
// The window shows the command-line file's first page until the page has painted its own: told once the
// frame with it is being drawn, the window lets its picture go as that frame arrives (a loaded machine spent
// a second or more on a second frame).
const shell = injected;
if (shell?.pageShown) {
  const send = (report: FirstPageReport) => void shell.pageShown?.(report).catch(() => undefined);
  watchFirstPage(document, send, undefined, 1);
}
