declare module "ncs-color" {
  const ncsColor: { hex(name: string): string | null; rgb(name: string): string | null };
  export default ncsColor;
}
