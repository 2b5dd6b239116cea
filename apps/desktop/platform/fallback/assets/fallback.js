// Shown when the program was built before the front end: proves the window, the scheme and the shell.
window.__errors = window.__errors || [];
window.addEventListener("error", (e) => window.__errors.push(String(e.message)));
window.addEventListener("unhandledrejection", (e) => window.__errors.push("promise: " + String(e.reason)));

const root = document.getElementById("root");
const card = document.createElement("div");
card.className = "card";
const title = document.createElement("h1");
title.textContent = "QuorvanPDF";
const note = document.createElement("p");
note.textContent = "Интерфейс программы ещё не собран: это встроенная страница оболочки.";
const version = document.createElement("p");
version.className = "version";
card.append(title, note, version);
root.append(card);

if (window.quorvanShell) {
  window.quorvanShell.version().then((v) => { version.textContent = "Версия " + v; }, () => {});
}
