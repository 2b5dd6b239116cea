// Milliseconds for measuring spans: the high-resolution clock where there is one.

export const clock = () => (typeof performance !== "undefined" ? performance.now() : Date.now());
