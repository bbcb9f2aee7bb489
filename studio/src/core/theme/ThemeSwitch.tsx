import { useRef } from 'react';
import { flushSync } from 'react-dom';
import { Tooltip } from 'antd';
import { Moon, Sun } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useThemeStore } from './themeStore';
import { applyThemeToDocument } from './themeBoot';

const REVEAL_MS = 520;

/** Radius that lets a circle from (x, y) cover the farthest viewport corner. */
export function revealRadius(x: number, y: number, width: number, height: number): number {
  return Math.hypot(Math.max(x, width - x), Math.max(y, height - y));
}

export function ThemeSwitch() {
  const { t } = useTranslation();
  const theme = useThemeStore((s) => s.theme);
  const setTheme = useThemeStore((s) => s.setTheme);
  const button = useRef<HTMLButtonElement>(null);
  const next = theme === 'dark' ? 'light' : 'dark';

  const toggle = () => {
    const apply = () => {
      flushSync(() => setTheme(next));
      applyThemeToDocument(next);
    };
    if (typeof document.startViewTransition !== 'function' || !button.current) {
      apply();
      return;
    }
    const rect = button.current.getBoundingClientRect();
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    const r = revealRadius(x, y, window.innerWidth, window.innerHeight);
    const transition = document.startViewTransition(apply);
    transition.ready
      .then(() => {
        document.documentElement.animate(
          { clipPath: [`circle(0px at ${x}px ${y}px)`, `circle(${r}px at ${x}px ${y}px)`] },
          { duration: REVEAL_MS, easing: 'ease-in-out', pseudoElement: '::view-transition-new(root)' },
        );
      })
      .catch(() => {});
  };

  const label = theme === 'dark' ? t('topNav.lightTheme') : t('topNav.darkTheme');
  return (
    <Tooltip title={label}>
      <button
        ref={button}
        type="button"
        aria-label={label}
        data-testid="theme-switch"
        onClick={toggle}
        className="inline-flex h-8 w-8 items-center justify-center rounded-full border border-border text-foreground transition-colors hover:bg-accent"
      >
        {theme === 'dark' ? <Sun size={16} /> : <Moon size={16} />}
      </button>
    </Tooltip>
  );
}
