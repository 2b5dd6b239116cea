export const PRODUCT = "QuorvanPDF";
