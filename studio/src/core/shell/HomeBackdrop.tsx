import { useEffect, useRef } from 'react';
import { createBackdrop } from './backdrop/renderer';

const STILL_FRAME_SECONDS = 4;

export function HomeBackdrop({ dark }: { dark: boolean }) {
  const ref = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = ref.current;
    if (!canvas) return;
    const backdrop = createBackdrop(canvas, dark);
    if (!backdrop) return;
    const pointer: [number, number] = [0, 0];
    const fit = () => backdrop.resize(canvas.clientWidth, canvas.clientHeight, window.devicePixelRatio);
    fit();

    if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) {
      backdrop.draw(STILL_FRAME_SECONDS, pointer);
      const onResize = () => {
        fit();
        backdrop.draw(STILL_FRAME_SECONDS, pointer);
      };
      window.addEventListener('resize', onResize);
      return () => {
        window.removeEventListener('resize', onResize);
        backdrop.dispose();
      };
    }

    let frame = 0;
    let onScreen = true;
    const started = performance.now();
    const loop = () => {
      frame = 0;
      if (document.hidden || !onScreen) return;
      backdrop.draw((performance.now() - started) / 1000, pointer);
      frame = requestAnimationFrame(loop);
    };
    const resume = () => {
      if (!frame && !document.hidden && onScreen) frame = requestAnimationFrame(loop);
    };
    const onPointer = (e: PointerEvent) => {
      pointer[0] = (e.clientX / window.innerWidth) * 2 - 1;
      pointer[1] = (e.clientY / window.innerHeight) * 2 - 1;
    };
    const visibility = new IntersectionObserver((entries) => {
      onScreen = entries.some((entry) => entry.isIntersecting);
      resume();
    });
    visibility.observe(canvas);
    document.addEventListener('visibilitychange', resume);
    window.addEventListener('pointermove', onPointer, { passive: true });
    window.addEventListener('resize', fit);
    resume();
    return () => {
      cancelAnimationFrame(frame);
      visibility.disconnect();
      document.removeEventListener('visibilitychange', resume);
      window.removeEventListener('pointermove', onPointer);
      window.removeEventListener('resize', fit);
      backdrop.dispose();
    };
  }, [dark]);

  return (
    <canvas
      ref={ref}
      aria-hidden
      data-testid="home-backdrop"
      className="pointer-events-none absolute inset-0 h-full w-full"
      style={{ opacity: dark ? 1 : 0.8 }}
    />
  );
}
