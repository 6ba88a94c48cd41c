// The core's functions, typed: `await core.qtyTimesIDR(1.5, 2001)` calls "plugin:core|qtyTimesIDR"
// with the inputs as an array. The names and types come from the core's command table
// (core.gen.ts, generated; a core test fails when it is out of date).
import { invoke, listen } from "./bridge";
import { CORE_COMMAND_NAMES, type CoreCommands, type CoreEvents } from "./core.gen";

export * from "./core.gen";

export const core = Object.fromEntries(
  CORE_COMMAND_NAMES.map((name) => [name, (...args: unknown[]) => invoke(`plugin:core|${name}`, args)]),
) as unknown as CoreCommands;

export function onCoreEvent<K extends keyof CoreEvents>(event: K, listener: (payload: CoreEvents[K]) => void) {
  return listen(event, listener as (payload: unknown) => void);
}
