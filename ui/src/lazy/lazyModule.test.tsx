import { act, render, screen } from '@testing-library/react';
import { type ReactNode, Suspense } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { lazyModule } from './lazyModule';

const Greeting = ({ name }: { name: string }) => <p>Hello {name}</p>;

function show(element: ReactNode) {
  render(<Suspense fallback={<p>waiting</p>}>{element}</Suspense>);
}

describe('lazyModule', () => {
  it('renders a module loaded beforehand at once, without a waiting frame', async () => {
    const chunk = lazyModule(async () => ({ Greeting }));
    await chunk.preload();
    const Lazy = chunk.component((module) => module.Greeting);
    show(<Lazy name="Mia" />);
    expect(screen.getByText('Hello Mia')).toBeInTheDocument();
    expect(screen.queryByText('waiting')).toBeNull();
  });

  it('loads on first render otherwise, once for every component of the module', async () => {
    const load = vi.fn(async () => ({ Greeting }));
    const chunk = lazyModule(load);
    const Lazy = chunk.component((module) => module.Greeting);
    const onLoad = vi.fn();
    chunk.onLoad(onLoad);
    show(<Lazy name="Leo" />);
    expect(screen.getByText('waiting')).toBeInTheDocument();
    expect(await screen.findByText('Hello Leo')).toBeInTheDocument();
    await chunk.preload();
    expect(load).toHaveBeenCalledTimes(1);
    expect(onLoad).toHaveBeenCalledTimes(1);
    expect(chunk.isLoaded()).toBe(true);
  });

  it('tries again after a failed load', async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue({ Greeting });
    const chunk = lazyModule(load);
    await expect(chunk.preload()).rejects.toThrow('offline');
    expect(chunk.isLoaded()).toBe(false);
    await act(() => chunk.preload());
    expect(chunk.isLoaded()).toBe(true);
    expect(load).toHaveBeenCalledTimes(2);
  });
});
