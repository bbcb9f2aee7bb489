import { LayoutDashboard, Settings } from 'lucide-react';
import type { ComponentType } from 'react';

export interface NavItem {
  slug: string;
  icon: ComponentType<{ size?: number }>;
}

export const NAV_ITEMS: NavItem[] = [
  { slug: 'canvas', icon: LayoutDashboard },
  { slug: 'config', icon: Settings },
];

/** The canvas list has its own entry on the home page, not in the bar. */
export const BAR_ITEMS = NAV_ITEMS.filter((item) => item.slug !== 'canvas');

export function isActiveItem(pathname: string, slug: string): boolean {
  return pathname.split('/')[1] === slug;
}

/** Canvas editor addresses ("/canvas/" and an id) take the whole window. */
export function hidesTopBar(pathname: string): boolean {
  return /^\/canvas\/[^/]+/.test(pathname);
}
