// Page pixels go first: text, links and thumbnails wait while a page bitmap is being rendered, so the back
// end's one queue answers the pixels of the pages on screen before anything else.

/**
 * How long the pixels rest before text, links and thumbnails of the pages in view are asked for: pages turned
 * by held or quick keys ask for nothing, and the back end's queue stays free for the next page's render.
 */
export const PIXELS_REST_MS = 120;

export class PixelsFirst {
  #running = 0;
  #waiting: Array<() => void> = [];
  /** When the last run ended (the clock of `now`); none has yet. */
  #ended = Number.NEGATIVE_INFINITY;

  constructor(readonly now: () => number = () => performance.now()) {}

  /** Marks a bitmap run as started; the returned function ends it (more calls do nothing). */
  begin(): () => void {
    this.#running++;
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      this.#running--;
      if (this.#running === 0) {
        this.#ended = this.now();
        this.#release();
      }
    };
  }

  get busy(): boolean {
    return this.#running > 0;
  }

  /** Resolves once no bitmap run is going. */
  idle(): Promise<void> {
    if (this.#running === 0) return Promise.resolve();
    return new Promise((resolve) => this.#waiting.push(resolve));
  }

  /** Resolves once no bitmap run is going as the caller goes on: a run begun while it waited holds it again. */
  async free(): Promise<void> {
    do await this.idle();
    while (this.#running > 0);
  }

  /** Whether no bitmap run has gone for `ms`. */
  rested(ms: number): boolean {
    return this.#running === 0 && this.#ended + ms <= this.now();
  }

  /** Resolves once no bitmap run has gone for `ms`: quick page turns keep it waiting. */
  async quiet(ms: number): Promise<void> {
    for (;;) {
      await this.free();
      if (this.rested(ms)) return;
      const left = this.#ended + ms - this.now();
      await new Promise((resolve) => setTimeout(resolve, left));
    }
  }

  /** Runs job once no bitmap run is going. */
  async after<T>(job: () => Promise<T>): Promise<T> {
    await this.idle();
    return job();
  }

  #release(): void {
    const waiting = this.#waiting;
    this.#waiting = [];
    for (const resolve of waiting) resolve();
  }
}

/** The page column's gate, shared by the page views, their text and the thumbnails. */
export const pixelsFirst = new PixelsFirst();

/** The pages on screen go before the mounted ones around them: those wait while an on-screen page renders. */
export const shownPagesFirst = new PixelsFirst();

/**
 * At high zoom the sharp region of what is visible goes before the base bitmaps under it: a zoom step keeps
 * the old bitmap stretched meanwhile. Held from the moment a region is due until it is served.
 */
export const sharpRegionsFirst = new PixelsFirst();
