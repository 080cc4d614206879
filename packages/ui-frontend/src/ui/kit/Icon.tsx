// The application's icon set: generic drawings from the lucide set, the
// embroidery-specific ones drawn here; all on one 24-unit line grid.
import {
  ArrowDown,
  ArrowLeftRight,
  ArrowUp,
  BookOpen,
  Bug,
  ChartBar,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  ChevronUp,
  Cloud,
  Copy,
  Crosshair,
  Ellipsis,
  Eye,
  EyeOff,
  Combine,
  Camera,
  BringToFront,
  CaseSensitive,
  FileInput,
  FilePlus,
  Film,
  FlipHorizontal2,
  Folder,
  FolderOpen,
  FolderPlus,
  Grid3x3,
  GripVertical,
  Hand,
  Hexagon,
  House,
  Image,
  ImagePlus,
  Import,
  Info,
  Lasso,
  Layers,
  LayoutDashboard,
  Library,
  Lock,
  LockOpen,
  Magnet,
  Menu,
  Monitor,
  MousePointer2,
  Palette,
  Paperclip,
  Pause,
  Pencil,
  PencilLine,
  PenTool,
  Pipette,
  Play,
  Plus,
  RectangleHorizontal,
  Redo2,
  Replace,
  RotateCcw,
  Ruler,
  Save,
  Scaling,
  ScanSearch,
  Scissors,
  Search,
  SendToBack,
  Settings,
  Shapes,
  Share2,
  Shrink,
  Slice,
  SlidersHorizontal,
  SlidersVertical,
  Sparkles,
  Square,
  SquarePen,
  Star,
  StepBack,
  StepForward,
  TextAlignCenter,
  TextAlignEnd,
  TextAlignStart,
  Trash2,
  TriangleAlert,
  Type,
  Undo2,
  Upload,
  Wand,
  WandSparkles,
  X,
  AlignHorizontalDistributeCenter,
} from "lucide";
import { EMBROIDERY_ICONS, type IconNode } from "./iconDrawings";

const GENERIC_ICONS: Readonly<Record<string, IconNode>> = {
  dashboard: LayoutDashboard,
  spark: Sparkles,
  transform: Scaling,
  advanced: SlidersVertical,
  align: AlignHorizontalDistributeCenter,
  paperclip: Paperclip,
  "open-folder": FolderOpen,
  save: Save,
  "reference-image": Image,
  "auto-digitize": WandSparkles,
  "import-svg": FileInput,
  shapes: Shapes,
  "shape-library": Library,
  import: Import,
  "add-photo": ImagePlus,
  export: Upload,
  camera: Camera,
  undo: Undo2,
  "reset-settings": RotateCcw,
  redo: Redo2,
  "svg-import": FileInput,
  cloud: Cloud,
  computer: Monitor,
  scissors: Scissors,
  magnet: Magnet,
  cut: Slice,
  grid: Grid3x3,
  play: Play,
  pause: Pause,
  stop: Square,
  "step-forward": StepForward,
  "step-backward": StepBack,
  film: Film,
  folder: Folder,
  "folder-plus": FolderPlus,
  gather: Shrink,
  "chevron-right": ChevronRight,
  "chevron-left": ChevronLeft,
  "chevron-down": ChevronDown,
  "chevron-up": ChevronUp,
  "grip-vertical": GripVertical,
  eye: Eye,
  "eye-off": EyeOff,
  lock: Lock,
  "lock-open": LockOpen,
  trash: Trash2,
  duplicate: Copy,
  edit: SquarePen,
  gear: Settings,
  palette: Palette,
  "send-to-front": BringToFront,
  "send-to-back": SendToBack,
  "send-forward": ArrowUp,
  "send-backward": ArrowDown,
  "zoom-selection": ScanSearch,
  search: Search,
  "center-on-hoop": Crosshair,
  "reverse-direction": ArrowLeftRight,
  symmetry: FlipHorizontal2,
  "join-blocks": Combine,
  "make-editable": PencilLine,
  convert: Replace,
  "x-close": X,
  check: Check,
  "panel-layers": Layers,
  "panel-properties": SlidersHorizontal,
  book: BookOpen,
  menu: Menu,
  more: Ellipsis,
  plus: Plus,
  share: Share2,
  "file-plus": FilePlus,
  pencil: Pencil,
  analysis: ChartBar,
  "warning-triangle": TriangleAlert,
  bug: Bug,
  "text-align-left": TextAlignStart,
  "text-align-center": TextAlignCenter,
  "text-align-right": TextAlignEnd,
  select: MousePointer2,
  pan: Hand,
  pen: PenTool,
  rectangle: RectangleHorizontal,
  polygon: Hexagon,
  star: Star,
  text: Type,
  lettering: CaseSensitive,
  info: Info,
  home: House,
  lasso: Lasso,
  "magic-wand": Wand,
  ruler: Ruler,
  dropper: Pipette,
};

const ICONS: Readonly<Record<string, IconNode>> = { ...GENERIC_ICONS, ...EMBROIDERY_ICONS };

export const ICON_NAMES: readonly string[] = Object.freeze(Object.keys(ICONS));

export interface IconProps {
  name: string;
  size?: number;
  color?: string;
  title?: string;
  className?: string;
}

export function Icon({ name, size = 16, color, title, className }: IconProps) {
  const node = Object.prototype.hasOwnProperty.call(ICONS, name) ? ICONS[name] : undefined;
  if (!node) return null;
  const a11y = title ? { role: "img", "aria-label": title } : { "aria-hidden": true as const };
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      style={color ? { color } : undefined}
      {...a11y}
    >
      {title && <title>{title}</title>}
      {node.map(([tag, attrs], i) => {
        const Tag = tag as "path";
        return <Tag key={i} {...(toReactAttrs(attrs) as object)} />;
      })}
    </svg>
  );
}

// SVG attributes in drawings use their markup names; React wants camel case.
function toReactAttrs(
  attrs: Record<string, string | number | undefined>,
): Record<string, string | number | undefined> {
  const out: Record<string, string | number | undefined> = {};
  for (const [k, v] of Object.entries(attrs)) {
    if (k === "key") continue;
    out[k.replace(/-([a-z])/g, (_m, ch: string) => ch.toUpperCase())] = v;
  }
  return out;
}
