// Stands in for the desktop shell where none was injected (a plain browser during development).

import type { QuorvanShell } from "./services";

export const fallbackShell: QuorvanShell = {
  version: () => Promise.reject(new Error("no desktop shell")),
  systemLanguage: () => null,
  openDialog: () => Promise.resolve(null),
  saveDialog: () => Promise.resolve(null),
  setTitle: (title) => {
    if (typeof document !== "undefined") document.title = title;
    return Promise.resolve();
  },
  destroyWindow: () => {
    if (typeof window !== "undefined") window.close();
    return Promise.resolve();
  },
  onCloseRequested: () => () => {},
  onDragDrop: () => () => {},
  checkUpdate: () => Promise.resolve(null),
  restart: () => Promise.reject(new Error("no desktop shell")),
  printPdf: () => Promise.reject(new Error("no desktop shell")),
};
