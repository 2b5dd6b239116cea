// Banded rendering: a page arrives in horizontal bands so its first rows show early; a fast first band
// switches to one request for the rest.

export interface BandOptions {
  /** Number of bands (default 8; floored, at least 1). */
  полос?: number;
  /** Time budget in ms (default 150). */
  бюджетМс?: number;
  часы?: () => number;
  бросили?: () => boolean;
  передышка?: () => Promise<void>;
}

export async function renderBands<B>(
  totalHeight: number,
  fetchBand: (y: number, height: number) => Promise<B>,
  onBand: (bitmap: B, y: number) => void,
  options: BandOptions = {},
): Promise<boolean> {
  const n = Math.max(1, Math.floor(options.полос ?? 8) || 1);
  const budget = options.бюджетМс ?? 150;
  const clock = options.часы ?? (() => Date.now());
  const cancelled = options.бросили ?? (() => false);
  const pause = options.передышка ?? (() => Promise.resolve());
  const H = Math.max(0, Math.round(totalHeight));
  const edge = (k: number) => Math.round((H * k) / n);
  let first = true;
  for (let k = 0; k < n; k++) {
    const y = edge(k);
    const height = edge(k + 1) - y;
    if (height <= 0) continue;
    const started = clock();
    const bitmap = await fetchBand(y, height);
    if (cancelled()) return false;
    onBand(bitmap, y);
    const end = y + height;
    if (end >= H) return true;
    if (first) {
      first = false;
      if ((clock() - started) * n < budget) {
        const rest = await fetchBand(end, H - end);
        if (cancelled()) return false;
        onBand(rest, end);
        return true;
      }
    }
    await pause();
    if (cancelled()) return false;
  }
  return true;
}

/** Yields to input and painting by a message to ourselves, faster than a timer. */
export function yieldToPage(): Promise<void> {
  const Channel = (globalThis as { MessageChannel?: typeof MessageChannel }).MessageChannel;
  if (!Channel) return new Promise((resolve) => setTimeout(resolve, 0));
  return new Promise((resolve) => {
    const channel = new Channel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
