import { theme as antdTheme, type ThemeConfig } from 'antd';
import type { Theme } from './themeBoot';

const PALETTE = {
  light: {
    primary: '#171717',
    linkHover: '#000000',
    onSolid: '#ffffff',
    elevated: '#ffffff',
    itemHover: 'rgba(23, 23, 23, 0.06)',
    itemSelected: 'rgba(23, 23, 23, 0.1)',
    itemSelectedHover: 'rgba(23, 23, 23, 0.14)',
    itemText: '#171717',
    rowSelected: 'rgba(17, 17, 17, 0.05)',
    rowSelectedHover: 'rgba(17, 17, 17, 0.08)',
  },
  dark: {
    primary: '#fafafa',
    linkHover: '#ffffff',
    onSolid: '#171717',
    elevated: '#1c1917',
    itemHover: 'rgba(250, 250, 249, 0.08)',
    itemSelected: 'rgba(250, 250, 249, 0.12)',
    itemSelectedHover: 'rgba(250, 250, 249, 0.16)',
    itemText: '#fafafa',
    rowSelected: 'rgba(255, 255, 255, 0.08)',
    rowSelectedHover: 'rgba(255, 255, 255, 0.12)',
  },
} as const;

export function antdThemeFor(theme: Theme): ThemeConfig {
  const p = PALETTE[theme];
  const dark = PALETTE.dark;
  const items = {
    colorBgElevated: p.elevated,
    controlItemBgHover: p.itemHover,
    controlItemBgActive: p.itemSelected,
    controlItemBgActiveHover: p.itemSelectedHover,
  };
  return {
    algorithm: theme === 'dark' ? antdTheme.darkAlgorithm : antdTheme.defaultAlgorithm,
    cssVar: { key: theme === 'dark' ? 'skyloom-dark' : 'skyloom-light' },
    token: {
      colorPrimary: p.primary,
      colorInfo: p.primary,
      colorLink: p.primary,
      colorLinkActive: p.primary,
      colorLinkHover: p.linkHover,
      colorTextLightSolid: p.onSolid,
      ...items,
    },
    components: {
      Button: { primaryShadow: 'none' },
      Dropdown: { ...items, colorText: p.itemText },
      Select: {
        ...items,
        optionActiveBg: p.itemHover,
        optionSelectedBg: p.itemSelected,
        optionSelectedColor: p.itemText,
      },
      // Menus always pop up dark.
      Menu: {
        darkPopupBg: dark.elevated,
        darkItemBg: dark.elevated,
        darkSubMenuItemBg: dark.elevated,
        darkItemHoverBg: dark.itemHover,
        darkItemSelectedBg: dark.itemSelected,
        darkItemColor: dark.itemText,
        darkItemSelectedColor: dark.itemText,
        darkItemHoverColor: dark.itemText,
      },
      Table: {
        colorBgContainer: p.elevated,
        rowSelectedBg: p.rowSelected,
        rowSelectedHoverBg: p.rowSelectedHover,
        rowHoverBg: p.itemHover,
      },
    },
  };
}
