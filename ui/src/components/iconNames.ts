// Every Material Symbols icon the page draws. The build keeps only these in the icon font,
// so an icon not listed here cannot be named (MaterialIcon takes an IconName) nor drawn.
export const ICON_NAMES = [
  'check_circle',
  'system_update',
  'progress_activity',
  'rocket_launch',
  'refresh',
  'speed',
  'psychology',
  'laptop_mac',
  'reorder',
  'warning',
  'security',
] as const;

export type IconName = (typeof ICON_NAMES)[number];
