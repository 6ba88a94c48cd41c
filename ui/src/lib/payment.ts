// The ways money is paid, as every screen names them.
export const PAYMENT_METHODS: [string, string][] = [
  ["CASH", "Tunai"],
  ["TRANSFER", "Transfer"],
  ["QRIS", "QRIS"],
  ["EDC", "EDC"],
  ["LAINNYA", "Lainnya"],
];
export const METHOD_LABEL: Record<string, string> = Object.fromEntries(PAYMENT_METHODS);
// Methods that land in an account (everything but cash).
export const ACCOUNT_METHODS = PAYMENT_METHODS.filter(([value]) => value !== "CASH");
