// Keyboard tests that hold on any layout: a letter matches by its physical key or by the typed character.

export interface KeyLike {
  key: string;
  code: string;
}

export function буква(event: KeyLike, letter: string): boolean {
  return event.code === `Key${letter.toUpperCase()}` || event.key === letter.toLowerCase();
}

export function знак(event: KeyLike, code: string, character: string): boolean {
  return event.code === code || event.key === character;
}

export function modifierLabel(platform: string = currentPlatform()): string {
  return /Mac|iPhone|iPad/.test(platform) ? "⌘" : "Ctrl";
}

function currentPlatform(): string {
  return (globalThis as { navigator?: { platform?: string } }).navigator?.platform ?? "";
}
