import { describe, expect, it } from "vitest";
import { translator } from "../src/i18n/translator";
import type { ShellUpdate, UpdateDownloadEvent } from "../src/shell/services";
import type { CheckResult, Progress, UpdateService, VersionMemory } from "../src/shell/updates";
import {
  checkForUpdate,
  compareVersions,
  describeFailure,
  runUpdateCheck,
  updateStatusText,
  versionNoticeAtStart,
} from "../src/shell/updates";

describe("compareVersions", () => {
  it.each([
    ["0.1.56", "0.1.9", 1],
    ["1.0", "1.0.0", 0],
    ["1.2.0", "1.2.0-beta", 1],
    ["1.2.0-beta", "1.2.0", -1],
    ["1.2.0-rc1", "1.2.0-rc2", 0],
    ["0.1.55", "0.1.56", -1],
    ["x.2", "0.2", 0],
    ["2", "10", -1],
    ["1.2a.3", "1.2.3", 0],
  ])("%s against %s: %i", (a, b, sign) => expect(Math.sign(compareVersions(a, b))).toBe(sign));
});

describe("describeFailure", () => {
  it.each([
    [new TypeError("boom"), "TypeError: boom"],
    ["plain text", "plain text"],
    [{ code: 3 }, '{"code":3}'],
    [undefined, "undefined"],
  ])("%j reads as %j", (failure, text) => expect(describeFailure(failure)).toBe(text));

  it("falls back to plain text for what JSON cannot write", () => {
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(describeFailure(loop)).toBe("[object Object]");
  });
});

function service(found: ShellUpdate | null | Error, log: string[], calls: string[] = []) {
  const shell: UpdateService = {
    version: async () => "0.1.56",
    checkUpdate: async () => {
      if (found instanceof Error) throw found;
      return found;
    },
    restart: async () => void calls.push("restart"),
  };
  return { shell, calls, log: (line: string) => void log.push(line) };
}

function update(events: UpdateDownloadEvent[], calls: string[], failure?: unknown): ShellUpdate {
  return {
    version: "0.1.57",
    download: async (on) => {
      for (const e of events) on(e);
      if (failure !== undefined) throw failure;
    },
    install: async () => void calls.push("install"),
  };
}

function recorder(autoInstall = false) {
  const seen: Array<Progress | null> = [];
  let result: CheckResult | null = null;
  let progress: Progress | null = null;
  let installs = 0;
  return {
    seen,
    result: () => result,
    installs: () => installs,
    state: {
      setResult: (r: CheckResult | null) => void (result = r),
      getProgress: () => progress,
      setProgress: (p: Progress | null) => {
        progress = p;
        seen.push(p);
      },
      autoInstall: () => autoInstall,
      install: async () => void installs++,
    },
  };
}

describe("an update run", () => {
  const sized: UpdateDownloadEvent[] = [
    { event: "Started", contentLength: 400 },
    { event: "Progress", chunkLength: 100 },
    { event: "Progress", chunkLength: 300 },
    { event: "Finished" },
  ];

  it("by hand: shows the shares of a sized download, then ready, and logs each step", async () => {
    const log: string[] = [];
    const calls: string[] = [];
    const s = service(update(sized, calls), log);
    const r = recorder();
    await runUpdateCheck(false, s.shell, s.log, r.state);
    expect(r.seen).toEqual([
      { вид: "качаю", доля: null },
      { вид: "качаю", доля: 0 },
      { вид: "качаю", доля: 0.25 },
      { вид: "качаю", доля: 1 },
      { вид: "качаю", доля: 1 },
      { вид: "готово" },
    ]);
    expect(log).toEqual([
      "обновление: проверка из версии 0.1.56",
      "обновление: доступна 0.1.57",
      "обновление: загрузка началась",
      "обновление: размер: 400 байт",
      "обновление: загружено 400 байт",
    ]);
    expect(r.installs()).toBe(0);
  });

  it("an unannounced size gives no share and logs a question mark", async () => {
    const log: string[] = [];
    const s = service(update([{ event: "Started" }, { event: "Progress", chunkLength: 10 }, { event: "Finished" }], []), log);
    const r = recorder();
    await runUpdateCheck(false, s.shell, s.log, r.state);
    expect(r.seen.slice(0, 3)).toEqual([
      { вид: "качаю", доля: null },
      { вид: "качаю", доля: null },
      { вид: "качаю", доля: null },
    ]);
    expect(log).toContain("обновление: размер: ? байт");
  });

  it("automatic: fetches nothing unasked while automatic installation is off; on, downloads unseen and installs at once", async () => {
    const log: string[] = [];
    const calls: string[] = [];
    const s = service(update(sized, calls), log, calls);
    const quiet = recorder(false);
    await runUpdateCheck(true, s.shell, s.log, quiet.state);
    expect(quiet.seen).toEqual([null]);
    expect(quiet.result()?.вид).toBe("есть");
    expect(log).not.toContain("обновление: загрузка началась");
    expect(quiet.installs()).toBe(0);
    const eager = recorder(true);
    await runUpdateCheck(true, s.shell, s.log, eager.state);
    expect(eager.seen).toEqual([null, { вид: "готово" }]);
    expect(eager.installs()).toBe(1);
  });

  it("an automatic check that finds nothing or fails shows nothing; by hand it shows the result", async () => {
    for (const found of [null, new Error("offline")]) {
      const auto = recorder();
      const s = service(found, []);
      await runUpdateCheck(true, s.shell, s.log, auto.state);
      expect(auto.result()).toBeNull();
      const hand = recorder();
      await runUpdateCheck(false, s.shell, s.log, hand.state);
      expect(hand.result()?.вид).toBe(found ? "ошибка" : "нет");
    }
  });

  it("a failed download ends in the failure progress with its text", async () => {
    const log: string[] = [];
    const s = service(update([{ event: "Started", contentLength: 9 }], [], "обновление подписано чужим ключом"), log);
    const r = recorder(true);
    await runUpdateCheck(false, s.shell, s.log, r.state);
    expect(r.seen.at(-1)).toEqual({ вид: "ошибка", текст: "обновление подписано чужим ключом" });
    expect(log.at(-1)).toBe("обновление: загрузка не удалась: обновление подписано чужим ключом");
    expect(r.installs()).toBe(0);
  });

  it("installing logs, installs and restarts; a failure answers its text", async () => {
    const log: string[] = [];
    const calls: string[] = [];
    const s = service(update(sized, calls), log, calls);
    const found = await checkForUpdate(s.shell, s.log);
    if (found.вид !== "есть") throw new Error("no update");
    expect(await found.обновление.install()).toBeNull();
    expect(calls).toEqual(["install", "restart"]);
    expect(log.slice(-2)).toEqual(["обновление: ставлю скачанное", "обновление: установлено, перезапускаюсь"]);

    const broken = service({ ...update(sized, []), install: async () => Promise.reject(new Error("read-only")) }, log);
    const again = await checkForUpdate(broken.shell, broken.log);
    if (again.вид !== "есть") throw new Error("no update");
    expect(await again.обновление.install()).toBe("Error: read-only");
    expect(log.at(-1)).toBe("обновление: установка не удалась: Error: read-only");
  });
});

describe("the settings dialog's update line", () => {
  const ru = translator("ru");
  const en = translator("en");
  const found: CheckResult = { вид: "есть", обновление: { version: "0.1.57", download: async () => null, install: async () => null } };
  it.each([
    [true, { вид: "готово" }, found, "проверяю…", "checking…"],
    [false, { вид: "качаю", доля: null }, found, "скачиваю…", "downloading…"],
    [false, { вид: "качаю", доля: 0.426 }, found, "скачиваю, 43%", "downloading, 43%"],
    [false, { вид: "готово" }, found, "новая версия скачана — перезапустите", "the new version is downloaded: restart"],
    [false, { вид: "ставлю" }, found, "ставлю…", "installing…"],
    [false, { вид: "ошибка", текст: "x" }, found, "не получилось: x", "failed: x"],
    [false, null, { вид: "нет", version: "0.1.56" }, "установлена последняя версия (0.1.56)", "the latest version is installed (0.1.56)"],
    [false, null, { вид: "ошибка", текст: "y" }, "не получилось: y", "failed: y"],
    // the shell's reasons are read in the interface's language too
    [false, { вид: "ошибка", текст: "обновление подписано чужим ключом" }, found, "не получилось: обновление подписано чужим ключом", "failed: the update is signed with a foreign key"],
    [false, null, { вид: "ошибка", текст: "сервер обновлений ответил 503" }, "не получилось: сервер обновлений ответил 503", "failed: the update server answered 503"],
    [false, null, found, "есть версия 0.1.57", "version 0.1.57 is available"],
    [false, null, null, "", ""],
  ] as const)("checking %j, progress %j", (checking, progress, result, russian, english) => {
    expect(updateStatusText(ru, checking, progress as Progress | null, result)).toBe(russian);
    expect(updateStatusText(en, checking, progress as Progress | null, result)).toBe(english);
  });
});

function memory(seen: string | null, updatingTo: string | null) {
  const m = { seen, updatingTo };
  const api: VersionMemory = {
    seen: () => m.seen,
    updatingTo: () => m.updatingTo,
    setSeen: (v) => void (m.seen = v),
    clearUpdatingTo: () => void (m.updatingTo = null),
  };
  return { m, api };
}

describe("the version notice at start", () => {
  it.each([
    // running, seen, wanted → notice, seen and wanted afterwards
    ["0.1.56", null, null, null, "0.1.56", null],
    ["0.1.56", "0.1.56", null, null, "0.1.56", null],
    ["0.1.56", "0.1.56", "0.1.57", { вид: "не встало", хотели: "0.1.57" }, "0.1.56", "0.1.57"],
    ["0.1.57", "0.1.56", "0.1.57", { вид: "обновлена", было: "0.1.56" }, "0.1.56", null],
    ["0.1.55", "0.1.56", null, { вид: "откат", было: "0.1.56" }, "0.1.56", null],
  ])("running %s after %j, installing %j", (running, seen, wanted, notice, seenAfter, wantedAfter) => {
    const { m, api } = memory(seen, wanted);
    const log: string[] = [];
    expect(versionNoticeAtStart(running, api, (l) => void log.push(l))).toEqual(notice);
    expect(m).toEqual({ seen: seenAfter, updatingTo: wantedAfter });
    expect(log[0]).toBe(`версия: запущена ${running}, прошлый запуск ${seen ?? "неизвестен"}, ставили ${wanted ?? "ничего"}`);
  });

  it("an update that did not arrive is told again at every start until dismissed", () => {
    const { api } = memory("0.1.56", "0.1.57");
    for (let start = 0; start < 3; start++) expect(versionNoticeAtStart("0.1.56", api, () => undefined)?.вид).toBe("не встало");
  });

  it("storage that cannot be read counts as none", () => {
    const broken: VersionMemory = {
      seen: () => {
        throw new Error("denied");
      },
      updatingTo: () => {
        throw new Error("denied");
      },
      setSeen: () => undefined,
      clearUpdatingTo: () => undefined,
    };
    expect(versionNoticeAtStart("0.1.56", broken, () => undefined)).toBeNull();
  });
});
