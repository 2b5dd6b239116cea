import { render } from "preact";
import "./styles/base.css";
import "./styles/shell.css";
import "./styles/popup.css";
import "./styles/workspace.css";
import "./styles/page.css";
import "./styles/annotate.css";
import "./styles/panels.css";
import "./styles/edit.css";
import { installErrorCollector } from "./shell/error_collector";
import { DesktopShell } from "./shell/DesktopShell";
import { runSelfTest } from "./selftest/self_test";
import { applyDensity, applyTheme } from "./foundation/themes";
import { readDensity, readTheme } from "./foundation/storage";
import { invoke } from "./engine/wire";

installErrorCollector(window);
// The files of the command line are asked for before anything renders.
const pendingFiles = invoke("take_pending_files");
pendingFiles.catch(() => undefined);
// The stored look applies before the first paint; each tab keeps it up to date afterwards.
applyTheme(readTheme());
applyDensity(readDensity());

const root = document.getElementById("root");
if (root) render(<DesktopShell hooks={{ selfTest: runSelfTest, pendingFiles }} />, root);
