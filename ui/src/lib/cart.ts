// The window's cart lives in the core; the screen follows it through the "cart" event.
import { useEffect, useState } from "preact/hooks";
import { core, onCoreEvent, type CartView } from "./core";

export function useCart() {
  const [cart, setCart] = useState<CartView | null>(null);
  useEffect(() => {
    let live = true;
    const stop = onCoreEvent("cart", (view) => live && setCart(view));
    core.cartState().then((view) => live && setCart(view));
    return () => {
      live = false;
      stop();
    };
  }, []);
  return [cart, setCart] as const;
}
