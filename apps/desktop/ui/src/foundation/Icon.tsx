// Line icons on a 24 × 24 grid, stroked in the current text colour.

const PATHS: Record<string, string[]> = {
  prev: ["M15 5l-7 7 7 7"],
  next: ["M9 5l7 7-7 7"],
  "zoom-in": ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13", "M15.5 15.5L20 20", "M7.5 10.5h6", "M10.5 7.5v6"],
  "zoom-out": ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13", "M15.5 15.5L20 20", "M7.5 10.5h6"],
  fit: ["M4 9V4h5", "M15 4h5v5", "M20 15v5h-5", "M9 20H4v-5"],
  search: ["M10.5 4a6.5 6.5 0 1 0 0 13a6.5 6.5 0 1 0 0-13", "M15.5 15.5L20 20"],
  settings: [
    "M12 9a3 3 0 1 0 0 6a3 3 0 1 0 0-6",
    "M12 3v2.5M12 18.5V21M3 12h2.5M18.5 12H21M5.6 5.6l1.8 1.8M16.6 16.6l1.8 1.8M5.6 18.4l1.8-1.8M16.6 7.4l1.8-1.8",
  ],
  "rotate-right": ["M19 12a7 7 0 1 1-2.05-4.95", "M19 4v4h-4"],
  "rotate-left": ["M5 12a7 7 0 1 0 2.05-4.95", "M5 4v4h4"],
  undo: ["M9 6L4 11l5 5", "M4 11h10a5 5 0 0 1 0 10h-2"],
  redo: ["M15 6l5 5-5 5", "M20 11H10a5 5 0 0 0 0 10h2"],
  read: ["M3 6c3-1.5 6-1.5 9 0v13c-3-1.5-6-1.5-9 0z", "M21 6c-3-1.5-6-1.5-9 0v13c3-1.5 6-1.5 9 0z"],
  markup: ["M4 20l4-1 11-11-3-3L5 16z", "M14 7l3 3"],
  content: ["M6 3h9l4 4v14H6z", "M9 11h7M9 15h7M9 7h3"],
  pages: ["M8 3h10v14H8z", "M5 7v14h10"],
  crop: ["M7 3v14h14", "M3 7h14v14"],
  highlight: ["M9 4l9 9-4 4-9-9z", "M4 20h7", "M5 17l2 2"],
  underline: ["M7 4v6a5 5 0 0 0 10 0V4", "M5 20h14"],
  strike: ["M5 12h14", "M16 7c-1-2-7-2.5-8 0.5s6 3.5 8 6-4 5.5-8 2.5"],
  squiggly: ["M7 4v6a5 5 0 0 0 10 0V4", "M4 20c1.5-2 3-2 4.5 0s3 2 4.5 0 3-2 4.5 0 2 1.5 2.5 0"],
  draw: ["M4 18c3-6 5-9 8-9s-1 7 2 7 3-4 6-6"],
  "shape-line": ["M5 19L19 5"],
  "shape-arrow": ["M5 19L19 5", "M11 5h8v8"],
  "shape-rect": ["M4 6h16v12H4z"],
  "shape-ellipse": ["M12 6c4.4 0 8 2.7 8 6s-3.6 6-8 6-8-2.7-8-6 3.6-6 8-6"],
  erase: ["M9 20l-5-5 10-10 6 6-9 9", "M9 20h11", "M7 12l6 6"],
  callout: ["M4 5h16v10H10l-4 4v-4H4z"],
  note: ["M5 4h14v11l-5 5H5z", "M14 20v-5h5"],
  cover: ["M4 8h16v8H4z", "M4 8l8 8M9 8l8 8M14 8l6 6"],
  text: ["M5 6V4h14v2", "M12 4v16", "M9 20h6"],
  sign: ["M3 17c2-1 3-6 5-6s0 6 2 6 2-4 4-4 1 3 3 3 2-1 4-2", "M3 21h18"],
  form: ["M4 4h16v16H4z", "M7 9h2M11 9h6M7 15h2M11 15h6"],
  comments: ["M4 5h16v10H9l-5 4z", "M8 9h8M8 12h5"],
  done: ["M5 12.5l4.5 4.5L19 7"],
  save: ["M5 4h11l3 3v13H5z", "M8 4v5h7V4", "M8 20v-6h8v6"],
  print: ["M7 9V4h10v5", "M5 9h14v7H5z", "M7 14h10v6H7z"],
  open: ["M3 7h7l2 2h9v10H3z", "M3 7V5h6l2 2"],
  new: ["M6 3h8l4 4v14H6z", "M14 3v4h4", "M12 11v6M9 14h6"],
  trash: ["M4 7h16", "M9 7V4h6v3", "M6 7l1 13h10l1-13", "M10 11v6M14 11v6"],
  copy: ["M8 8h11v12H8z", "M5 16V4h11"],
  keep: ["M7 3h10v18l-5-4-5 4z"],
  image: ["M4 5h16v14H4z", "M4 16l5-5 4 4 3-3 4 4", "M15.5 8.5a1 1 0 1 0 0.01 0"],
  contours: ["M5 5h6v6H5z", "M13 13h6v6h-6z", "M11 8h5v5"],
  split: ["M12 3v18", "M5 7l-2 5 2 5", "M19 7l2 5-2 5", "M7 12h2M15 12h2"],
  batch: ["M7 7h12v12H7z", "M4 16V4h12"],
  palette: [
    "M12 3a9 9 0 1 0 0 18c1.5 0 2-1 1.5-2s0-2.5 1.5-2.5H18a3 3 0 0 0 3-3C21 7 17 3 12 3z",
    "M7.5 12.5h.01M9 8h.01M13.5 7h.01M17 10h.01",
  ],
  sidebar: ["M4 5h16v14H4z", "M9 5v14"],
  close: ["M6 6l12 12M18 6L6 18"],
};

export const ICON_NAMES: readonly string[] = Object.keys(PATHS);

export interface IconProps {
  name: string;
  size?: number;
}

export function Icon({ name, size = 18 }: IconProps) {
  const paths = Object.prototype.hasOwnProperty.call(PATHS, name) ? PATHS[name]! : [];
  return (
    <svg
      class="icon-svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.6"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {paths.map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
