import { type ComponentType, lazy, type LazyExoticComponent } from 'react';

export interface LazyModule<M> {
  /** Starts loading, once; a failed load may be tried again. */
  preload(): Promise<M>;
  isLoaded(): boolean;
  /** Calls back when the module has loaded; returns the function that stops waiting. */
  onLoad(callback: () => void): () => void;
  /** A component of the module, rendered from its own chunk when first needed. */
  component<C extends ComponentType<any>>(pick: (module: M) => C): LazyExoticComponent<C>;
}

/**
 * A part of the page kept out of the first script: loaded on first use, or earlier by
 * `preload` (when the page is idle). Once loaded, its components render at once, without
 * the empty frame React.lazy shows while it waits for a promise.
 */
export function lazyModule<M>(load: () => Promise<M>): LazyModule<M> {
  let loaded: M | undefined;
  let pending: Promise<M> | undefined;
  const waiting = new Set<() => void>();

  const preload = () =>
    (pending ??= load().then(
      (module) => {
        loaded = module;
        for (const callback of [...waiting]) callback();
        waiting.clear();
        return module;
      },
      (error: unknown) => {
        pending = undefined;
        throw error;
      },
    ));

  return {
    preload,
    isLoaded: () => loaded !== undefined,
    onLoad(callback) {
      if (loaded !== undefined) {
        callback();
        return () => {};
      }
      waiting.add(callback);
      return () => {
        waiting.delete(callback);
      };
    },
    component(pick) {
      return lazy(() => {
        // A thenable that settles at once when the module is already here: lazy() then renders without suspending.
        if (loaded !== undefined) {
          const ready = { default: pick(loaded) };
          return { then: (resolve: (value: typeof ready) => void) => resolve(ready) } as unknown as Promise<typeof ready>;
        }
        return preload().then((module) => ({ default: pick(module) }));
      });
    },
  };
}
