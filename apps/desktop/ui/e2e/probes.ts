// What the browser tests read off the page beyond the shared steps: the sheets of the page column, the share
// of a screenshot's box that a colour test matches.

import type { Locator, Page } from "playwright-core";
import { goToPage } from "./steps";

export { currentPageNumber, goToPage, statusLine, textOf, until, waitStatus } from "./steps";

/** The sheet of a plan page (1-based), brought into view. */
export async function sheetOf(page: Page, number: number): Promise<Locator> {
  await goToPage(page, number);
  const sheet = page.locator(`.page-cell[data-page="${number}"] .page-paper`);
  await sheet.waitFor();
  return sheet;
}

/** The share of `box` (fractions of the picture: x0, y0, x1, y1) of the PNG `png` whose pixels pass `test`, an
 * expression of r, g and b. */
export async function shareIn(page: Page, png: Buffer, box: [number, number, number, number], test: string) {
  return page.evaluate(
    async ({ bytes, box, test }) => {
      const match = new Function("r", "g", "b", `return ${test};`) as (r: number, g: number, b: number) => boolean;
      const picture = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: "image/png" }));
      const canvas = new OffscreenCanvas(picture.width, picture.height);
      const context = canvas.getContext("2d")!;
      context.drawImage(picture, 0, 0);
      const [x0, y0, x1, y1] = [box[0] * picture.width, box[1] * picture.height, box[2] * picture.width, box[3] * picture.height].map(Math.round);
      const data = context.getImageData(x0!, y0!, x1! - x0!, y1! - y0!).data;
      let n = 0;
      for (let i = 0; i < data.length; i += 4) if (match(data[i]!, data[i + 1]!, data[i + 2]!)) n++;
      return n / (data.length / 4);
    },
    { bytes: [...png], box, test },
  );
}
