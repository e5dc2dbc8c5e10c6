import type { ReactNode, SVGProps } from 'react';
import type { IconName } from './iconNames';

// Our own line drawings on a 24-unit grid; they inherit the text colour.
type IconProps = SVGProps<SVGSVGElement> & { size?: number };

function Svg({ size = 18, children, ...rest }: IconProps & { children: ReactNode }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      {...rest}
    >
      {children}
    </svg>
  );
}

export const GearIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M18.93 9.39 L21.37 9.90 L21.37 14.10 L18.93 14.61 L18.74 15.05 L20.11 17.14 L17.14 20.11 L15.05 18.74 L14.61 18.93 L14.10 21.37 L9.90 21.37 L9.39 18.93 L8.95 18.74 L6.86 20.11 L3.89 17.14 L5.26 15.05 L5.07 14.61 L2.63 14.10 L2.63 9.90 L5.07 9.39 L5.26 8.95 L3.89 6.86 L6.86 3.89 L8.95 5.26 L9.39 5.07 L9.90 2.63 L14.10 2.63 L14.61 5.07 L15.05 5.26 L17.14 3.89 L20.11 6.86 L18.74 8.95 Z" strokeWidth={1.6} />
    <circle cx="12" cy="12" r="3.2" strokeWidth={1.6} />
  </Svg>
);

export const CloseIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M6 6l12 12M18 6L6 18" />
  </Svg>
);

export const FolderIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M3 7.5A1.5 1.5 0 0 1 4.5 6h4.2l2 2.2h8.8A1.5 1.5 0 0 1 21 9.7v8.8a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z" />
  </Svg>
);

export const PencilIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M15.5 4.5l4 4L9 19l-5 1 1-5z" />
    <path d="M13.5 6.5l4 4" />
  </Svg>
);

export const RefreshIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M20 11a8 8 0 0 0-14.3-4.9L4 8" />
    <path d="M4 4v4h4" />
    <path d="M4 13a8 8 0 0 0 14.3 4.9L20 16" />
    <path d="M20 20v-4h-4" />
  </Svg>
);

export const InfoIcon = (p: IconProps) => (
  <Svg {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 11v6" />
    <path d="M12 7.5v.01" strokeWidth={2.6} />
  </Svg>
);

export const MegaphoneIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M4 10v4a1 1 0 0 0 1 1h2l8 4.5V4.5L7 9H5a1 1 0 0 0-1 1z" />
    <path d="M7 15l1.5 4.5" />
    <path d="M18.5 9.5a3.5 3.5 0 0 1 0 5" />
  </Svg>
);

export const ExternalArrowIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M7 17L17 7" />
    <path d="M9 7h8v8" />
  </Svg>
);

export const CheckIcon = (p: IconProps) => (
  <Svg {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M8 12.5l2.7 2.7L16.5 9.5" />
  </Svg>
);

export const AlertCircleIcon = (p: IconProps) => (
  <Svg {...p}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7.5v5.5" />
    <path d="M12 16.5v.01" strokeWidth={2.6} />
  </Svg>
);

export const AlertTriangleIcon = (p: IconProps) => (
  <Svg {...p}>
    <path d="M10.3 4.2L2.8 17.5A2 2 0 0 0 4.5 20.5h15a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z" />
    <path d="M12 9.5v4.5" />
    <path d="M12 17.2v.01" strokeWidth={2.6} />
  </Svg>
);

/** A glyph of the Material Symbols font, written as its ligature name (listed in iconNames). */
export function MaterialIcon({
  name,
  filled = false,
  size,
  className = '',
}: {
  name: IconName;
  filled?: boolean;
  size?: number;
  className?: string;
}) {
  return (
    <span
      className={`material-symbols-outlined${filled ? ' icon-filled' : ''}${className ? ` ${className}` : ''}`}
      style={size ? { fontSize: size } : undefined}
      aria-hidden="true"
      data-icon={name}
    >
      {name}
    </span>
  );
}
