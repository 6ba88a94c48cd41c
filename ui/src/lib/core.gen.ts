// Generated from the core's command table by core_client_gen; do not edit by hand.
// Regenerate with: build/bin/core_client_gen > ui/src/lib/core.gen.ts

export interface AddOutcome {
  added: boolean;
  needsChoice: boolean;
  key: string;
  itemId: string;
}

export interface AgentTierChoice {
  id: string;
  label: string;
}

export interface AiConnection {
  id: string;
  clientName: string;
  createdAt: string | null;
}

export interface ApiError {
  type: string;
  status: number;
  kind: ApiErrorKind;
  retryable: boolean;
  message: string;
  body: unknown;
  reason: string | null;
  timeoutMs: number | null;
}

export type ApiErrorKind = | "network" | "timeout" | "canceled" | "unauthorized" | "forbidden" | "conflict" | "verdict" | "rate-limited" | "server" | "client";

export interface AppConfigAnswer {
  updateRequired: boolean;
  updateAvailable: boolean;
  gate: AppGate;
}

export interface AppGate {
  forceUpdate: boolean;
  platform: string;
  currentVersion: string | null;
  minVersion: string | null;
  releaseNotesUrl: string | null;
  downloadUrl: string | null;
  message: string;
  product: string | null;
  serverTime: string | null;
}

export interface AppGateState {
  gate: AppGate | null;
  updateRequired: UpdateRequired | null;
  updateAvailable: UpdateAvailable | null;
  availableDismissed: boolean;
}

export interface AppGateView {
  blocking: string | null;
  sheet: UpdateSheet | null;
  card: UpdateCard | null;
}

export interface AppInfo {
  name: string;
  version: string;
  platform: string;
  dataDir: string;
}

export interface AppliedPromo {
  promoId: string;
  name: string;
  type: string;
  amount: number;
}

export interface ApplyOptions {
  expectTenantId: string | null;
  stampLastPull: boolean;
  keepCursors: boolean;
}

export interface ApplyResult {
  written: number;
  skipped: number;
  advanced: boolean;
  cursors: unknown;
}

export interface AssignableRole {
  id: string;
  name: string;
  code: string | null;
}

export interface BackdateNote {
  backdated: boolean;
  error: string | null;
  hint: string;
}

export interface BackfillResult {
  written: number;
  from: string;
}

export interface BarcodeHit {
  row: CatalogRow;
  unit: ItemUnit;
  via: string;
}

export interface BarcodeModules {
  type: string;
  modules: string;
}

export interface Brand {
  id: string;
  categoryId: string;
  name: string;
  deletedAt: string | null;
}

export interface BrandRow {
  id: string;
  categoryId: string;
  name: string;
  categoryName: string | null;
  itemCount: number;
}

export interface CancelInput {
  reason: string;
  refundAmount: number;
  refundMethod: string;
  refundAccountId: string | null;
  restoreStock: boolean;
}

export interface CartCustomer {
  mode: string;
  customerId: string | null;
  name: string | null;
  phone: string | null;
  categoryId: string | null;
}

export interface CartDiscount {
  mode: string;
  value: number;
}

export interface CartLine {
  key: string;
  item: unknown;
  unit: ItemUnit;
  qty: number;
  price: number;
  priceOverridden: boolean;
  modifiers: CartModifier[];
  memo: string | null;
}

export interface CartLineView {
  key: string;
  itemId: string;
  name: string;
  unit: ItemUnit;
  units: ItemUnit[];
  qty: number;
  price: number;
  listPrice: number;
  priceOverridden: boolean;
  modifiers: CartModifier[];
  memo: string | null;
  unitPrice: number;
  total: number;
  baseQty: number;
  hasPilihan: boolean;
  optionsText: string | null;
  baseQtyText: string | null;
  stockWarning: string | null;
}

export interface CartModifier {
  groupId: string;
  optionId: string;
  name: string;
  priceDelta: number;
}

export interface CartNotices {
  notices: string[];
}

export interface CartTotals {
  subtotal: number;
  promoTotal: number;
  manualDiscount: number;
  afterDiscount: number;
  roundingDiscount: number;
  total: number;
  ppn: number;
  saleDiscount: number;
}

export interface CartView {
  lines: CartLineView[];
  unitCount: number;
  totals: CartTotals;
  promos: PromoEvaluation;
  summary: SummaryLine[];
  customer: CartCustomer | null;
  agentCustomerId: string | null;
  discount: CartDiscount;
  discountShown: boolean;
  discountNotice: string | null;
  promoIds: string[];
  declinedPromoIds: string[];
  fromBill: FromBill | null;
  billNotice: string | null;
  editPrice: boolean;
}

export interface CatalogFilters {
  brandIds: string[] | null;
  unitNames: string[] | null;
  supplierIds: string[] | null;
  hasRecipe: boolean | null;
  hasChoices: boolean | null;
  noCost: boolean | null;
  notSold: string | null;
  changed: string | null;
  priceMin: number | null;
  priceMax: number | null;
  costMin: number | null;
  costMax: number | null;
  stockMin: number | null;
  stockMax: number | null;
  barcode: string | null;
  inOrder: string | null;
}

export interface CatalogIndex {
  categories: Record<string, Category>;
  brands: Record<string, Brand>;
  items: Record<string, Item>;
  units: Record<string, ItemUnit>;
  unitsByItem: Record<string, ItemUnit[]>;
  recipes: Record<string, RecipeLine[]>;
  optionRecipes: Record<string, RecipeLine[]>;
  costs: Record<string, LayerCost>;
  stock: Record<string, number>;
  reserved: Record<string, number>;
  pilihan: Pilihan;
}

export interface CatalogQuery {
  includeDeleted: boolean | null;
  kind: string | null;
  brandId: string | null;
  categoryId: string | null;
  status: string | null;
  query: string | null;
  limit: number | null;
  sort: string | null;
  filters: CatalogFilters | null;
}

export interface CatalogRow {
  item: Item;
  id: string;
  name: string;
  kind: string;
  code: string | null;
  brand: Brand | null;
  brandName: string | null;
  categoryId: string | null;
  categoryName: string | null;
  units: ItemUnit[];
  baseUnit: ItemUnit | null;
  sellPrice: number;
  barcode: string | null;
  modifierGroups: PilihanGroup[];
  isKomposit: boolean;
  displayKind: string;
  tracked: boolean;
  stock: number;
  reserved: number;
  reorderPoint: number;
  stockStatus: string | null;
  costPrice: number | null;
  recipe: RecipeLine[];
  recipeCost: number | null;
  makeable: number | null;
  effectiveCost: number | null;
  marginAmount: number | null;
  marginPercent: number | null;
  inventoryValue: number;
  consignedValue: number;
  deleted: boolean;
  sellable: boolean;
}

export interface Category {
  id: string;
  name: string;
  deletedAt: string | null;
}

export interface CheckoutDone {
  saleId: string;
  nota: string;
  message: string;
  change: number | null;
  cashPaid: boolean;
}

export interface ConsignmentGone {
  gone: number;
  received: number;
}

export interface CoreToast {
  id: string;
  message: string;
}

export interface CreatedId {
  id: string;
}

export interface CustomerForm {
  name: string;
  phone: string | null;
  email: string | null;
  identityNumber: string | null;
  gender: string | null;
  birthday: string | null;
  address: string | null;
  memo: string | null;
  agentTierId: string | null;
  categoryId: string | null;
}

export interface CustomerInput {
  id: string | null;
  name: string;
  phone: string | null;
  email: string | null;
  identityNumber: string | null;
  gender: string | null;
  birthday: string | null;
  address: string | null;
  memo: string | null;
  createdAt: string | null;
}

export interface CustomerLifetime {
  customerId: string;
  orderCount: number;
  totalSpend: number;
  firstVisit: string | null;
  lastVisit: string | null;
}

export interface CustomerPick {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  categoryId: string | null;
  agentTierId: string | null;
  active: boolean;
  identityNumber: string | null;
}

export interface CustomerRow {
  id: string;
  name: string;
  phone: string | null;
  email: string | null;
  identityNumber: string | null;
  gender: string | null;
  birthday: string | null;
  address: string | null;
  memo: string | null;
  agentTierId: string | null;
  categoryId: string | null;
  active: boolean;
  createdAt: string | null;
  updatedAt: string | null;
  orderCount: number;
  totalSpend: number;
  outstanding: number;
  lastVisit: string | null;
  openOrders: number;
  duplicatePhone: boolean;
  sync: string | null;
}

export interface CustomersFilter {
  name: string | null;
  phone: string | null;
  gender: string | null;
  agentTierId: string | null;
  lastVisit: string | null;
  createdFrom: string | null;
  createdTo: string | null;
  sort: string | null;
  birthdayMonth: number | null;
  countMin: number | null;
  countMax: number | null;
  spendMin: number | null;
  spendMax: number | null;
  owing: boolean | null;
  openOrder: boolean | null;
}

export interface CustomersQuery {
  includeInactive: boolean | null;
  owingOnly: boolean | null;
  query: string | null;
}

export interface CycleOutcome {
  status: string;
  reason: string | null;
  rounds: number | null;
  written: number | null;
  pushed: number | null;
  drained: boolean | null;
  error: SyncErrorInfo | null;
}

export interface DeleteQuestion {
  title: string;
  body: string;
}

export interface DemoStore {
  forTenantId: string;
  forTokoName: string;
  seededUntil: string | null;
}

export interface DeviceStatus {
  ready: boolean;
  deviceId: string | null;
  slot: number | null;
  name: string;
  blocked: string | null;
  persistedAtRegistration: boolean | null;
  lastMeAt: string | null;
}

export interface DiscountApproval {
  saleId: string;
  amount: number;
}

export interface DrainOptions {
  chunkSize: number | null;
  pullAfter: boolean;
}

export interface EnqueuedSale {
  sale: unknown;
  record: OutboxRecord;
  nota: string;
  attributions: unknown[];
}

export interface ExportResult {
  path: string;
  message: string;
}

export interface FieldProblem {
  field: string;
  message: string;
}

export interface FormDraft {
  value: unknown;
  savedAt: string;
  base: unknown;
}

export interface FromBill {
  id: string;
  label: string;
  createdAt: string;
}

export interface GraceStatus {
  daysOffline: number;
  daysLeft: number;
  warn: boolean;
  locked: boolean;
}

export interface GridShelf {
  word: string;
  figure: number | null;
  unitName: string | null;
  empty: boolean;
  text: string;
}

export interface GroupDraft {
  id: string | null;
  name: string;
  minPick: number;
  maxPick: number;
  itemId: string | null;
  shared: boolean;
  options: OptionDraft[];
}

export interface InvoicePrintRequest {
  seq: number;
  saleId: string;
  change: number;
  hasCash: boolean;
}

export interface InvoiceShop {
  name: string;
  address: string | null;
  phone: string | null;
  header: string | null;
  footer: string | null;
  showLogo: boolean;
  largeText: boolean;
  showCashier: boolean;
  logoSrc: string | null;
  accountNames: Record<string, string>;
  transferAccounts: TransferAccount[];
}

export interface Item {
  id: string;
  kind: string;
  brandId: string;
  name: string;
  code: string | null;
  reorderPoint: number | null;
  images: ItemImage[];
  deletedAt: string | null;
  updatedAt: string | null;
}

export interface ItemBody {
  kind: string;
  brandId: string;
  name: string;
  code: string | null;
  reorderPoint: number | null;
  units: UnitInput[];
}

export interface ItemImage {
  id: string;
  url: string;
  thumbUrl: string;
}

export interface ItemPhotoInput {
  id: string | null;
  contentType: string | null;
  data: string | null;
}

export interface ItemUnit {
  id: string;
  itemId: string;
  name: string;
  packSize: number;
  sellPrice: number;
  barcode: string | null;
  deletedAt: string | null;
}

export interface KasirGrid {
  tiles: KasirTile[];
  more: number;
  categories: Category[];
  emptyText: string | null;
  offerItemPage: boolean;
}

export interface KasirPrefs {
  defaultPaymentMethod: string;
  minDpPercent: number;
  autoPrint: boolean;
  showStock: boolean;
  rounding: string;
  piutangAlertDays: number;
  pesananTungguDays: number;
  ppnEnabled: boolean;
  ppnRate: number;
  ppnMode: string;
}

export interface KasirTile {
  id: string;
  name: string;
  price: number;
  unitName: string;
  shelf: GridShelf;
  hasVariant: boolean;
  photo: string | null;
}

export interface KomposisiDraft {
  kind: string;
  name: string;
  categoryId: string | null;
  brandId: string | null;
  unitName: string;
  sellPrice: unknown;
}

export interface LabelBarcode {
  x: number;
  y: number;
  type: string;
  content: string;
  height: number;
  module: number;
  width: number;
  readable: number;
}

export interface LabelContent {
  code: string;
  name: string | null;
  price: string | null;
  header: LabelHeader | null;
  readable: boolean;
}

export interface LabelHeader {
  toko: string | null;
  date: string | null;
}

export interface LabelItem {
  id: string;
  name: string;
  code: string | null;
  barcode: string | null;
  sellPrice: number;
  baseUnit: LabelUnit | null;
  stock: number;
}

export interface LabelLayout {
  texts: LabelText[];
  barcode: LabelBarcode;
  compact: boolean;
  nameFont: string;
}

export interface LabelLook {
  header: LabelHeader | null;
  name: boolean;
  price: boolean;
  unit: boolean;
  code: boolean;
}

export interface LabelPrintView {
  route: string;
  total: number;
  selected: number;
  withoutCode: number;
  outOfStock: number;
  routeLine: string;
  countLine: string;
  note: string;
  button: string;
  printerName: string | null;
  stickers: LabelContent[];
  previews: StickerPreview[];
  widthMm: number;
  heightMm: number;
}

export interface LabelPrinterProfile {
  address: string;
  name: string;
  label: LabelStock;
  dpi: number;
}

export interface LabelPrinterSettings {
  printers: SavedLabelPrinter[];
  active: LabelPrinterProfile | null;
  rowWidthMm: number;
}

export interface LabelSettings {
  showToko: boolean;
  showTanggal: boolean;
  showNama: boolean;
  showHarga: boolean;
  showSatuan: boolean;
  showKode: boolean;
  paper: string;
}

export interface LabelStock {
  widthMm: number;
  heightMm: number;
  gapMm: number;
  mark: string;
  columns: number;
  columnGapMm: number;
}

export interface LabelText {
  x: number;
  y: number;
  font: string;
  text: string;
  role: string;
}

export interface LabelUnit {
  name: string;
}

export interface LanInput {
  host: string;
  port: number;
  address: string;
  name: string;
}

export interface LaterRefundInput {
  id: string;
  amount: number;
  method: string;
  accountId: string | null;
  date: string | null;
  note: string | null;
}

export interface LayerCost {
  cost: number;
  value: number;
  consigned: number;
  open: number;
}

export interface LifetimeStats {
  customerId: string;
  orderCount: number;
  totalSpend: number;
  firstVisit: string | null;
  lastVisit: string | null;
}

export interface LineAmounts {
  base: number;
  options: number[];
}

export interface LineCost {
  cost: number;
  estimated: boolean;
}

export interface LineDraft {
  id: string | null;
  itemId: string | null;
  name: string | null;
  unitId: string | null;
  qty: number;
  price: number;
  discount: number | null;
  memo: string | null;
  modifiers: SaleLineModifierDraft[] | null;
  priceOverride: boolean;
}

export interface LinkOutcome {
  ok: boolean;
  title: string;
  body: string;
}

export interface NamedRef {
  id: string;
  name: string;
}

export interface NewStoreUser {
  name: string;
  email: string;
  roleId: string;
  password: string | null;
}

export interface NotaNumber {
  nota: string;
  counter: number;
  slot: number;
}

export interface OfferedPromo {
  promoId: string;
  amount: number;
  blocked: boolean;
}

export interface OpenBill {
  id: string;
  label: string;
  lines: OpenBillLine[];
  customer: OpenBillCustomer | null;
  agentCustomerId: string | null;
  discount: number;
  promoIds: string[];
  declinedPromoIds: string[] | null;
  cashierId: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface OpenBillCustomer {
  mode: string;
  customerId: string | null;
  name: string | null;
  phone: string | null;
}

export interface OpenBillLine {
  itemId: string;
  unitId: string;
  qty: number;
  price: number;
  priceOverridden: boolean | null;
  optionIds: string[] | null;
  memo: string | null;
}

export interface OpenBillRow {
  id: string;
  label: string;
  savedText: string;
  unitCount: number;
  cashierName: string | null;
  amount: number;
  inCart: boolean;
}

export interface OpenedReplica {
  name: string;
  tenantId: string;
  namespace: string | null;
}

export interface OptionDraft {
  id: string | null;
  name: string;
  priceDelta: unknown;
  lines: RecipeLineDraft[];
}

export interface OptionFigures {
  cost: number;
  makeable: number | null;
}

export interface OtorisasiRequest {
  clientId: string;
  redirectUri: string;
  codeChallenge: string;
  codeChallengeMethod: string;
  state: string | null;
  scope: string | null;
  resource: string | null;
}

export interface OtorisasiView {
  status: string;
  title: string | null;
  detail: string | null;
  clientName: string | null;
  request: OtorisasiRequest | null;
}

export interface OutboxActor {
  role: string;
  userId: string | null;
}

export interface OutboxRecord {
  seq: number | null;
  recordId: string;
  event: unknown;
  state: string;
  attempts: number;
  queuedAt: string;
  lastTriedAt: string | null;
  verdict: string | null;
  verdictMessage: string | null;
}

export interface OutboxSheet {
  rows: OutboxSheetRow[];
  waitingLine: string;
  retryAll: boolean;
  canDiscard: boolean;
}

export interface OutboxSheetRow {
  recordId: string;
  label: string;
  queuedLine: string;
  reasonText: string;
  verdict: string | null;
}

export interface PaymentAccount {
  id: string;
  method: string;
  name: string;
  detail: string | null;
  active: boolean;
  deletedAt: string | null;
}

export interface PaymentAccountForm {
  method: string;
  name: string;
  detail: string | null;
  active: boolean;
}

export interface PaymentDraft {
  id: string | null;
  kind: string | null;
  amount: number;
  method: string;
  accountId: string | null;
  payDate: string | null;
  note: string | null;
  userId: string | null;
  occurredAt: string | null;
  returnId: string | null;
}

export interface PaymentForm {
  method: string;
  accountId: string | null;
  amount: number;
  payDate: string | null;
  note: string | null;
}

export interface PaymentInput {
  splits: PaymentSplit[];
  method: string;
  accountId: string | null;
  typed: number | null;
  pickupLater: boolean;
  promiseDate: string | null;
  backdate: string | null;
}

export interface PaymentPanel {
  total: number;
  splitsTotal: number;
  remaining: number;
  amount: number;
  payingNow: number;
  change: number | null;
  shortfall: boolean;
  fullyPaidBySplits: boolean;
  canSplit: boolean;
  isOrder: boolean;
  dp: boolean;
  amountLabel: string;
  message: string | null;
  warning: string | null;
  error: string | null;
  saveLabel: string;
  saveDisabled: boolean;
}

export interface PaymentSplit {
  method: string;
  accountId: string | null;
  amount: number;
}

export interface PaymentView {
  panel: PaymentPanel;
  needsDiscountPassword: boolean;
  approvalAmount: number;
}

export interface PhotoShrinkPlan {
  reencode: boolean;
  width: number;
  height: number;
}

export interface Pilihan {
  groups: PilihanGroup[];
  ties: Record<string, string[]>;
  figures: Record<string, OptionFigures>;
}

export interface PilihanGroup {
  id: string;
  name: string;
  minPick: number;
  maxPick: number;
  itemId: string | null;
  options: PilihanOption[];
}

export interface PilihanOption {
  id: string;
  name: string;
  priceDelta: number;
  lines: RecipeLine[];
}

export interface PolicyCatalog {
  policies: PolicyInfo[];
  templates: RoleTemplateInfo[];
}

export interface PolicyEditorView {
  groups: PolicyGroup[];
  emptyText: string | null;
  counter: string;
}

export interface PolicyGateSpec {
  startsWith: string | null;
  equal: string | null;
}

export interface PolicyGroup {
  module: string;
  label: string;
  policies: PolicyLine[];
}

export interface PolicyInfo {
  id: string;
  name: string;
  description: string;
}

export interface PolicyLine {
  name: string;
  label: string;
  hint: string | null;
  ticked: boolean;
  granted: string | null;
}

export interface PolicySnapshot {
  userId: string;
  tenantId: string;
  roleId: string;
  role: string;
  name: string;
  email: string | null;
  tokoName: string;
  policies: string[];
  tourSeenAt: string | null;
  demo: DemoStore | null;
  capturedAt: string | null;
}

export interface PpnTerms {
  rate: number;
  mode: string;
}

export interface PriceDelta {
  priceDelta: number;
}

export interface PrintDialogView {
  saleId: string;
  nota: string;
  paper: string;
  route: string;
  note: string;
  jobName: string;
  change: number;
  printers: SavedPrinter[];
  activeAddress: string | null;
  preview: ThermalPage | null;
}

export interface PrintNotice {
  tone: string;
  text: string;
}

export interface PrintServed {
  outcome: string;
  seq: number;
  saleId: string | null;
  nota: string | null;
  message: string | null;
  error: string | null;
  change: number;
}

export interface PrintedPayment {
  payment: SalePayment;
  amount: number;
  label: string;
}

export interface PrinterChosen {
  kind: string;
  address: string;
}

export interface PrinterProfile {
  address: string;
  name: string;
  otomatis: boolean;
  columns: number | null;
  drawer: string;
  drawerPin: number;
}

export interface PrinterSettingsView {
  printers: SavedPrinter[];
  chosen: string | null;
  active: PrinterProfile | null;
  drawerPrinter: PrinterProfile | null;
  transports: string[];
  bridgeAvailable: boolean;
  paper: string;
}

export interface PrinterTarget {
  transport: string;
  address: string | null;
  host: string | null;
  queue: string | null;
  path: string | null;
  vendorId: number | null;
  productId: number | null;
  port: number | null;
  baud: number | null;
}

export interface ProductTourView {
  open: boolean;
  steps: TourStep[];
}

export interface Promo {
  id: string;
  name: string;
  description: string | null;
  type: string;
  discountPercent: number | null;
  discountAmount: number | null;
  bundlePrice: number | null;
  minTotal: number | null;
  startsAt: string | null;
  endsAt: string | null;
  isActive: boolean;
  memberOnly: boolean;
  customerCategoryId: string | null;
  rules: PromoRule[];
  deletedAt: string | null;
  updatedAt: string | null;
}

export interface PromoAttributionDraft {
  promoId: string;
  amount: number;
}

export interface PromoCard {
  promo: Promo;
  status: string;
  statusLabel: string;
  typeLabel: string;
  summary: string;
}

export interface PromoCreated {
  id: string;
}

export interface PromoDraft {
  name: string;
  description: string;
  type: string;
  benefit: string;
  discountPercent: number | null;
  discountAmount: number | null;
  bundleMode: string;
  bundlePrice: number | null;
  minTotal: number | null;
  startDay: string;
  endDay: string;
  isActive: boolean;
  memberOnly: boolean;
  customerCategoryId: string | null;
  rules: PromoRuleDraft[];
}

export interface PromoEntry {
  itemId: string;
  name: string;
  categoryId: string | null;
  brandId: string | null;
  harga: number;
  qty: number;
}

export interface PromoEvaluation {
  applied: AppliedPromo[];
  offered: OfferedPromo[];
  chosenIds: string[];
}

export interface PromoListQuery {
  text: string;
  status: string;
  type: string;
  sort: string;
  fromDay: string;
  toDay: string;
  categoryIds: string[];
  brandIds: string[];
  audience: string;
  usage: string;
  activeToday: boolean;
  endingSoon: boolean;
  windowFrom: string;
  windowTo: string;
}

export interface PromoListRow {
  card: PromoCard;
  daysLeft: number | null;
  pakai: number;
  nilai: number;
}

export interface PromoPayload {
  name: string;
  description: string | null;
  type: string;
  discountPercent: number | null;
  discountAmount: number | null;
  bundlePrice: number | null;
  minTotal: number | null;
  startsAt: string;
  endsAt: string;
  isActive: boolean;
  memberOnly: boolean;
  customerCategoryId: string | null;
  rules: PromoRulePayload[];
}

export interface PromoRule {
  id: string;
  minQty: number;
  isFree: boolean;
  categoryId: string | null;
  brandId: string | null;
  itemIds: string[];
}

export interface PromoRuleDraft {
  scope: string;
  itemIds: string[];
  categoryId: string | null;
  brandId: string | null;
  minQty: number | null;
  isFree: boolean;
}

export interface PromoRulePayload {
  minQty: number;
  isFree: boolean;
  categoryId: string | null;
  brandId: string | null;
  itemIds: string[];
}

export interface PromoUsage {
  promoId: string;
  pakai: number;
  nilai: number;
}

export interface PullOptions {
  expectTenantId: string | null;
  tables: string[];
  limit: number | null;
  maxRows: number | null;
  maxRounds: number | null;
}

export interface PullRound {
  written: number;
  skipped: number;
  advanced: boolean;
  cursors: unknown;
  hasMore: boolean;
  serverTime: unknown;
  windowFrom: unknown;
  windowDays: unknown;
}

export interface PullSummary {
  rounds: number;
  written: number;
  skipped: number;
  coldStart: boolean;
  drained: boolean;
  serverTime: unknown;
  windowFrom: unknown;
}

export interface PullWindow {
  days: number;
  from: string;
}

export interface PushCounters {
  ran: boolean;
  pushed: number;
  rejected: number;
  failed: number;
  stuck: number;
  batches: number;
  remaining: number;
  reason: string | null;
}

export interface RayakanPrefs {
  animasi: boolean;
  suara: boolean;
}

export interface ReadOnlyView {
  sessionId: string;
  tenantId: string;
  by: string;
  expiresAt: string;
}

export interface ReceivableAlert {
  count: number;
  days: number;
  amount: number;
  title: string;
  body: string;
  rows: ReceivableAlertRow[];
  more: string | null;
}

export interface ReceivableAlertRow {
  saleId: string;
  nota: string;
  customerName: string;
  customerPhone: string | null;
  outstanding: number;
  age: number;
}

export interface RecipeCheck {
  error: string | null;
  lines: RecipeLineInput[];
}

export interface RecipeLine {
  id: string;
  itemId: string | null;
  optionId: string | null;
  ingredientId: string;
  qty: number;
  unitId: string;
  position: number;
  deletedAt: string | null;
}

export interface RecipeLineDraft {
  ingredientId: string | null;
  unitId: string | null;
  qty: unknown;
}

export interface RecipeLineInput {
  ingredientId: string;
  qty: number;
  unitId: string;
}

export interface RecordedReturn {
  retur: unknown;
  refund: unknown;
}

export type RefreshKind = | "refreshed" | "unregistered" | "offline" | "dead" | "failed";

export interface RefreshReport {
  kind: RefreshKind;
  role: Role | null;
  reason: string | null;
  message: string | null;
  error: ApiError | null;
}

export interface RefundInput {
  method: string;
  accountId: string | null;
  amount: number;
}

export interface ReplicaChange {
  tenantId: string | null;
  tables: string[];
}

export interface ReturnInput {
  reason: string;
  note: string | null;
  lines: ReturnLineInput[];
  refund: RefundInput | null;
  returnDate: string | null;
  userId: string | null;
  occurredAt: string | null;
}

export interface ReturnLineInput {
  saleItemId: string;
  qty: number;
  kondisi: string;
  amount: number;
}

export interface Role {
  id: string;
  name: string;
  code: string | null;
  isSystem: boolean;
  policyIds: string[] | null;
  grants: RoleGrant[];
}

export interface RoleCard {
  id: string;
  name: string;
  code: string | null;
  isSystem: boolean;
  holdsAll: boolean;
  summary: string;
  policyIds: string[];
  grants: RoleGrant[];
  mayEdit: boolean;
  mayReset: boolean;
  mayDelete: boolean;
  locked: string | null;
}

export interface RoleCreated {
  roleId: string;
  message: string;
}

export interface RoleGrant {
  policyId: string;
  grantedAt: string;
  grantedBy: string | null;
}

export interface RoleTemplateInfo {
  code: string;
  label: string;
  description: string;
  keys: string[];
}

export interface RolesTab {
  roles: RoleCard[];
  catalog: PolicyCatalog;
  mayCreate: boolean;
}

export interface SaleActionSet {
  pay: boolean;
  handOver: boolean;
  handOverUnpaid: boolean;
  undoPickup: boolean;
  undoPickupBlocked: string | null;
  returnGoods: boolean;
  update: boolean;
  editLines: boolean;
  editLinesBlocked: string | null;
  editPrices: boolean;
  raiseDiscount: boolean;
  cancel: boolean;
  refund: boolean;
  remove: boolean;
  handOverHint: string;
}

export interface SaleChanges {
  promiseDate: string | null;
  memo: string | null;
}

export interface SaleEditDraft {
  saleId: string;
  nota: string;
  updatedAt: string | null;
  lines: SaleEditLine[];
  discountMode: string;
  discountValue: number;
  promoTotal: number;
  paid: number;
  terms: PpnTerms;
}

export interface SaleEditLine {
  id: string | null;
  itemId: string;
  unitId: string;
  name: string;
  unitName: string;
  qty: number;
  price: number;
  discount: number;
  memo: string | null;
  modifiers: SaleEditModifier[];
  sold: SaleEditModifier[];
  currentPrice: number | null;
  hasChoices: boolean;
  mustChoose: boolean;
}

export interface SaleEditModifier {
  optionId: string;
  name: string;
  priceDelta: number;
  kept: boolean;
}

export interface SaleEditSummary {
  lineTotals: number[];
  subtotal: number;
  discount: number;
  total: number;
  paid: number;
  repriced: number;
  problem: string | null;
}

export interface SaleLineDraft {
  itemId: string;
  unitId: string;
  qty: number;
  price: number;
  priceOverride: boolean;
  memo: string | null;
  modifiers: SaleLineModifierDraft[] | null;
}

export interface SaleLineModifierDraft {
  optionId: string;
  priceDelta: number;
}

export interface SaleLineMoney {
  qty: number;
  price: number;
  discount: number;
  modifiers: PriceDelta[];
  unitId: string | null;
}

export interface SaleLineView {
  line: unknown;
  id: string;
  itemId: string | null;
  name: string;
  unitId: string | null;
  unitName: string | null;
  packSize: number;
  qty: number;
  baseQty: number;
  price: number;
  discount: number;
  lineTotal: number;
  modifierDelta: number;
  unitPrice: number;
  modifiers: SaleModifierView[];
  memo: string | null;
  returnedQty: number;
  returnableQty: number;
  creditable: number;
  isService: boolean;
}

export interface SaleModifierView {
  id: string;
  optionId: string;
  name: string;
  groupName: string | null;
  priceDelta: number;
}

export interface SalePayment {
  id: string | null;
  kind: string;
  method: string;
  accountId: string | null;
  amount: number;
  occurredAt: string | null;
  payDate: string | null;
  note: string | null;
  userId: string | null;
  returnId: string | null;
}

export interface SalePaymentView {
  id: string | null;
  kind: string;
  method: string;
  accountId: string | null;
  amount: number;
  occurredAt: string | null;
  payDate: string | null;
  note: string | null;
  userId: string | null;
  returnId: string | null;
  stageLabel: string | null;
}

export interface SalePromoView {
  promoId: string;
  name: string;
  amount: number;
}

export interface SaleRequest {
  id: string | null;
  customerId: string | null;
  cashierId: string;
  agentCustomerId: string | null;
  items: LineDraft[];
  payments: PaymentDraft[];
  discount: number;
  ppn: PpnTerms | null;
  promos: PromoAttributionDraft[];
  orderDate: string | null;
  occurredAt: string | null;
  promiseDate: string | null;
  pickedUpDate: string | null;
  memo: string | null;
  notaPrefix: string | null;
  backdated: boolean;
}

export interface SaleView {
  sale: unknown;
  id: string;
  nota: string;
  orderDate: string;
  promiseDate: string | null;
  pickedUpDate: string | null;
  occurredAt: string | null;
  memo: string | null;
  refundMethod: string | null;
  status: string;
  statusLabel: string;
  canceled: boolean;
  canceledAt: string | null;
  canceledReason: string | null;
  canceledByName: string | null;
  customerId: string | null;
  customerName: string;
  customerPhone: string | null;
  cashierId: string;
  cashierName: string;
  agentCustomerId: string | null;
  agentName: string | null;
  items: SaleLineView[];
  payments: SalePaymentView[];
  promos: SalePromoView[];
  subtotal: number;
  discount: number;
  ppnRate: number | null;
  ppnMode: string | null;
  ppn: number;
  dpp: number;
  total: number;
  returned: number;
  netTotal: number;
  paidAmount: number;
  outstanding: number;
  otherDiscount: number;
  returns: unknown;
  isOpen: boolean;
  overdue: boolean;
  pickupQueued: boolean;
  returnable: boolean;
  aging: string | null;
  orderAge: string;
  sync: string | null;
}

export interface SalesHeadline {
  openOrders: number;
  salesToday: number;
  lateOrders: number;
  todayTotal: number;
  pending: number;
  done: number;
  unpaid: number;
}

export interface SalesQuery {
  fromDay: string | null;
  toDay: string | null;
  customerId: string | null;
  cashierId: string | null;
  paidFrom: string | null;
  status: string | null;
  query: string | null;
  includeCanceled: boolean | null;
  owingOnly: boolean | null;
  overdueOnly: boolean | null;
  limit: number | null;
  cashierIds: string[] | null;
  customerIds: string[] | null;
  methods: string[] | null;
  paymentStatus: string | null;
  promise: string | null;
  sort: string | null;
  hasReturn: boolean | null;
  canceledOnly: boolean | null;
  usesPromo: boolean | null;
  hasReferral: boolean | null;
  totalMin: number | null;
  totalMax: number | null;
}

export interface SavedLabelPrinter {
  profile: LabelPrinterProfile;
  description: string;
}

export interface SavedPrinter {
  profile: PrinterProfile;
  description: string;
}

export interface ScanOutcome {
  hit: boolean;
  added: AddOutcome | null;
}

export interface SerialPortEntry {
  path: string;
  label: string;
}

export interface SessionInfo {
  userId: string;
  tenantId: string;
  roleId: string;
  tokoName: string;
  role: string;
}

export interface SessionState {
  status: string;
  reason: string | null;
  source: string | null;
  capturedAt: string | null;
  tourSeenAt: string | null;
  emailVerified: boolean;
  hasPassword: boolean;
  email: string | null;
  name: string;
  onboarding: unknown;
  migrasi: unknown;
  demo: DemoStore | null;
  impersonating: boolean;
  session: SessionInfo | null;
  policies: string[];
}

export interface SheetDetail {
  label: string;
  value: string;
}

export interface SheetInvoice {
  paper: string;
  baseSize: number;
  marginMm: number;
  shopName: string;
  addressLines: string[];
  headerLines: string[];
  footerLines: string[];
  phone: string | null;
  logoSrc: string | null;
  title: string;
  nota: string;
  customerName: string;
  customerPhone: string | null;
  details: SheetDetail[];
  canceledBanner: string | null;
  lines: SheetLine[];
  totals: SheetRow[];
  paidOf: string | null;
  transferAccounts: string[];
  memo: string | null;
  signedBy: string;
}

export interface SheetLine {
  no: number;
  name: string;
  memo: string | null;
  qty: string;
  price: string;
  amount: string;
  options: SheetOption[];
  discount: string | null;
}

export interface SheetOption {
  text: string;
  qty: string | null;
  price: string | null;
  amount: string | null;
}

export interface SheetRow {
  label: string;
  amount: string | null;
  kind: string;
}

export interface ShellNotice {
  title: string;
  body: string;
}

export interface ShellView {
  view: string;
  notice: ShellNotice | null;
  graceWarning: ShellNotice | null;
  grace: GraceStatus;
  outstanding: number;
}

export interface StickerPage {
  toko: string | null;
  date: string | null;
  nameLines: string[];
  price: string | null;
  unit: string | null;
  code: string;
  modules: string;
  barHeightMm: number;
  compact: boolean;
  readable: boolean;
}

export interface StickerPreview {
  name: string;
  sticker: StickerPage | null;
}

export interface StickerSheet {
  paper: string;
  jobName: string;
  widthMm: number;
  heightMm: number;
  a4: boolean;
  stickers: StickerPage[];
}

export interface StockAfter {
  stock: number;
}

export interface StockFormState {
  quantityLabel: string;
  change: number;
  resultingStock: number;
  costEnabled: boolean;
  costHint: string;
  lossValue: number | null;
  error: string | null;
  focus: string | null;
}

export interface StockMovementInput {
  delta: number;
  qty: number;
  unitCost: number | null;
  reason: string;
  note: string | null;
}

export interface StockTrailRow {
  movement: unknown;
  id: string;
  type: string;
  delta: number;
  unitCost: number | null;
  layerId: string | null;
  estimated: boolean;
  supplierName: string | null;
  note: string | null;
  reason: string | null;
  occurredAt: string;
  userName: string | null;
  saleId: string | null;
  nota: string | null;
}

export interface StoreDevice {
  id: string;
  name: string;
  userName: string | null;
  slot: number;
  status: string;
  revokedAt: string | null;
  lastSeenAt: string | null;
  lastSyncedAt: string | null;
  pendingCount: number;
  isCurrent: boolean;
}

export interface StoreMembership {
  tenantId: string;
  name: string;
  role: string;
  label: string;
  active: boolean;
  demo: boolean;
}

export interface StoreUser {
  userId: string;
  name: string;
  email: string;
  roleId: string;
  roleName: string | null;
  status: string;
  lastLoginAt: string | null;
  isCurrent: boolean;
}

export interface StoreUserFilter {
  query: string;
  roleId: string | null;
  status: string | null;
  neverSignedIn: boolean;
}

export interface StrukLine {
  id: string | null;
  name: string;
  qty: number;
  unitName: string | null;
  price: number;
  discount: number;
  lineTotal: number;
  memo: string | null;
  modifiers: StrukModifier[];
}

export interface StrukModifier {
  id: string | null;
  name: string;
  priceDelta: number;
}

export interface StrukPromo {
  promoId: string | null;
  name: string;
  amount: number;
}

export interface StrukReturn {
  lines: StrukReturnLine[];
}

export interface StrukReturnLine {
  id: string | null;
  name: string;
  qty: number;
  unitName: string | null;
  amount: number;
}

export interface StrukSale {
  nota: string;
  orderDate: string | null;
  occurredAt: string | null;
  cashierName: string | null;
  customerName: string | null;
  promiseDate: string | null;
  memo: string | null;
  items: StrukLine[];
  subtotal: number;
  discount: number;
  promos: StrukPromo[];
  ppnRate: number | null;
  ppnMode: string | null;
  ppn: number;
  dpp: number | null;
  total: number;
  payments: SalePayment[];
  returned: number;
  netTotal: number | null;
  returns: StrukReturn[];
  outstanding: number;
  paidAmount: number;
  canceled: boolean;
  canceledReason: string | null;
  customerPhone: string | null;
  pickedUpDate: string | null;
}

export interface StrukSettings {
  header: string | null;
  footer: string | null;
  showLogo: boolean;
  paper: string;
  largeText: boolean;
  showCashier: boolean;
}

export interface SummaryLine {
  kind: string;
  label: string;
  amountText: string;
  amount: number;
}

export interface SyncBadge {
  state: string;
  stalled: boolean;
  label: string;
  tooltip: string;
}

export interface SyncEngineState {
  tenantId: string | null;
  running: boolean;
  syncing: boolean;
  online: boolean;
  lastSyncedAt: string | null;
  lastAttemptAt: string | null;
  error: SyncErrorInfo | null;
  progress: SyncProgress | null;
  nextRetryAt: string | null;
  failures: number;
  idle: boolean;
}

export interface SyncErrorInfo {
  kind: string;
  message: string;
  retryable: boolean;
  at: string;
}

export interface SyncProgress {
  rounds: number;
  rows: number;
  coldStart: boolean;
}

export interface SyncSummary {
  outstanding: number;
  pending: number;
  syncing: number;
  rejected: number;
  stuck: number;
  stalled: number;
  oldestQueuedAt: string | null;
}

export interface SystemPrinterEntry {
  name: string;
  isDefault: boolean;
}

export interface TandaTerima {
  toko: string;
  referral: string;
  tier: string | null;
  periode: string;
  dicetak: string;
  pilihan: string;
  penyerah: string;
  notas: TandaTerimaNota[];
}

export interface TandaTerimaNota {
  nota: string;
  tanggal: string;
  persen: number;
  komisi: number;
  nilaiNota: number | null;
  dibayarPada: string | null;
}

export interface ThermalPage {
  paper: string;
  widthMm: number;
  fontPx: number;
  logo: string | null;
  rows: ThermalRow[];
}

export interface ThermalRow {
  kind: string;
  text: string;
  amount: string | null;
  below: string | null;
  align: string;
  bold: boolean;
  title: boolean;
  small: boolean;
  solid: boolean;
  indent: number;
}

export interface TokoIdentity {
  tenantId: string;
  tokoName: string;
  notaPrefix: string | null;
  notaFormat: string | null;
}

export interface TokoLogo {
  url: string | null;
  src: string | null;
}

export interface TokoProfile {
  address: string | null;
  phone: string | null;
  email: string | null;
  openDays: string[];
  openTime: string | null;
  closeTime: string | null;
  logoUrl: string | null;
}

export interface TokoSettings {
  identity: TokoIdentity;
  profile: TokoProfile;
  struk: StrukSettings;
  label: LabelSettings;
  kasir: KasirPrefs;
  commissionTiming: string;
  discountPasswordSet: boolean;
  updatedAt: string | null;
  fromReplica: boolean;
}

export interface TourStep {
  title: string;
  body: string;
  href: string | null;
}

export interface TransferAccount {
  name: string;
  detail: string;
}

export interface UnitDraft {
  id: string | null;
  name: string;
  packSize: unknown;
  sellPrice: unknown;
  barcode: string | null;
}

export interface UnitInput {
  id: string | null;
  name: string;
  packSize: number;
  sellPrice: number;
  barcode: string | null;
}

export interface UnitsCheck {
  error: string | null;
  focusPrice: number | null;
  units: UnitInput[];
}

export interface UpdateAvailable {
  platform: string;
  currentVersion: string | null;
  downloadUrl: string | null;
  releaseNotesUrl: string | null;
}

export interface UpdateCard {
  title: string;
  subline: string;
  action: string;
  downloadUrl: string | null;
}

export interface UpdateRequired {
  platform: string;
  minVersion: string | null;
  downloadUrl: string | null;
  releaseNotesUrl: string | null;
  message: string | null;
}

export interface UpdateSheet {
  title: string;
  message: string;
  versionLine: string;
  outboxLine: string;
  action: string;
  busyAction: string;
  notesUrl: string | null;
  downloadUrl: string | null;
}

export interface UpdaterRun {
  result: string;
  text: string;
  downloadUrl: string | null;
}

export interface UploadProgress {
  kind: string;
  sent: number;
  total: number;
}

export interface VarianRow {
  optionId: string;
  name: string;
  price: number;
  cost: number;
  margin: number;
  makeable: number | null;
}

export interface ViewEnded {
  reason: string;
}

export interface ViewOpening {
  opened: boolean;
  text: string | null;
  stillViewing: boolean;
}

export interface WaitingOrdersAlert {
  count: number;
  days: number;
  title: string;
  body: string;
}

export const POLICY = {
  DASHBOARD_MAIN_READ: "dashboard:main:read",
  SALE_LIST_CREATE: "sale:list:create",
  SALE_LIST_CREATE_DISCOUNT: "sale:list:create:discount",
  SALE_LIST_CREATE_DISCOUNT_PASSWORD: "sale:list:create:discount-password",
  SALE_LIST_CREATE_BACKDATE: "sale:list:create:backdate",
  SALE_LINE_UPDATE_PRICE: "sale:line:update:price",
  SALE_LIST_READ: "sale:list:read",
  SALE_LIST_UPDATE: "sale:list:update",
  SALE_LIST_UPDATE_LINES: "sale:list:update:lines",
  SALE_LIST_UPDATE_CANCEL_SALE: "sale:list:update:cancel-sale",
  SALE_LIST_UPDATE_FULFILLMENT_UNPAID: "sale:list:update:fulfillment-unpaid",
  SALE_LIST_DELETE: "sale:list:delete",
  SALE_PAYMENT_CREATE: "sale:payment:create",
  SALE_PICKUP_CREATE: "sale:pickup:create",
  SALE_RETURN_CREATE: "sale:return:create",
  SALE_DRAWER_OPEN: "sale:drawer:open",
  ITEM_LIST_READ: "item:list:read",
  ITEM_LIST_CREATE: "item:list:create",
  ITEM_LIST_UPDATE: "item:list:update",
  ITEM_LIST_DELETE: "item:list:delete",
  ITEM_CATEGORY_MANAGE: "item:category:manage",
  ITEM_BRAND_MANAGE: "item:brand:manage",
  ITEM_KOMPOSISI_MANAGE: "item:komposisi:manage",
  ITEM_COST_READ: "item:cost:read",
  ITEM_STOCK_ADJUSTMENT_CREATE: "item:stock-adjustment:create",
  ITEM_STOCK_WRITEOFF_CREATE: "item:stock-writeoff:create",
  ITEM_BARCODE_PRINT: "item:barcode:print",
  MEMBER_LIST_READ: "member:list:read",
  MEMBER_LIST_CREATE: "member:list:create",
  MEMBER_LIST_UPDATE: "member:list:update",
  MEMBER_LIST_DELETE: "member:list:delete",
  MEMBER_CATEGORY_MANAGE: "member:category:manage",
  KAS_LIST_READ: "kas:list:read",
  KAS_LIST_CREATE: "kas:list:create",
  KAS_LIST_UPDATE: "kas:list:update",
  KAS_LIST_DELETE: "kas:list:delete",
  KAS_COUNT_CREATE: "kas:count:create",
  KAS_CATEGORY_MANAGE: "kas:category:manage",
  PURCHASE_LIST_READ: "purchase:list:read",
  PURCHASE_LIST_CREATE: "purchase:list:create",
  PURCHASE_LIST_UPDATE: "purchase:list:update",
  PURCHASE_LIST_DELETE: "purchase:list:delete",
  PURCHASE_LIST_POST_BACKDATE: "purchase:list:post:backdate",
  PURCHASE_RETURN_CREATE: "purchase:return:create",
  PURCHASE_SUPPLIER_MANAGE: "purchase:supplier:manage",
  STOCK_OPNAME_LIST_READ: "stock-opname:list:read",
  STOCK_OPNAME_LIST_CREATE: "stock-opname:list:create",
  STOCK_OPNAME_LIST_UPDATE: "stock-opname:list:update",
  STOCK_OPNAME_LIST_DELETE: "stock-opname:list:delete",
  PROMO_LIST_READ: "promo:list:read",
  PROMO_LIST_WRITE: "promo:list:write",
  KOMISI_LIST_READ: "komisi:list:read",
  KOMISI_LIST_WRITE: "komisi:list:write",
  KOMISI_PAYOUT_CANCEL: "komisi:payout:cancel",
  KOMISI_SETTING_UPDATE: "komisi:setting:update",
  REPORT_SALE_READ: "report:sale:read",
  REPORT_KASIR_READ: "report:kasir:read",
  REPORT_KAS_READ: "report:kas:read",
  REPORT_STOCK_READ: "report:stock:read",
  SETTING_STORE_UPDATE: "setting:store:update",
  SETTING_REKENING_MANAGE: "setting:rekening:manage",
  SETTING_WHATSAPP_MANAGE: "setting:whatsapp:manage",
  SETTING_USER_LIST: "setting:user:list",
  SETTING_USER_INVITE: "setting:user:invite",
  SETTING_USER_UPDATE: "setting:user:update",
  SETTING_DEVICE_LIST: "setting:device:list",
  SETTING_DEVICE_UPDATE: "setting:device:update",
  ADMIN_ROLE_LIST: "admin:role:list",
  ADMIN_ROLE_CREATE: "admin:role:create",
  ADMIN_ROLE_DELETE: "admin:role:delete",
  ADMIN_ROLE_UPDATE_POLICY: "admin:role:update:policy",
} as const;

export const EVENT_KIND = {
  SALE_CREATE: "sale.create",
  SALE_PAYMENT_CREATE: "sale.payment.create",
  SALE_PICKUP: "sale.pickup",
  SALE_RETURN_CREATE: "sale.return.create",
  CUSTOMER_CREATE: "customer.create",
  CASH_ENTRY_CREATE: "cash-entry.create",
} as const;

export type ErrorCategory = "invalid" | "not-found" | "conflict" | "forbidden" | "unauthorized" | "rate-limited" | "too-large" | "offline" | "canceled" | "busy" | "outstanding-work" | "storage" | "unavailable" | "rejected" | "internal";

export interface CoreCommands {
  activePrinterOf(printers: PrinterProfile[], chosen?: string | null): Promise<PrinterProfile | null>;
  addStore(name: string): Promise<string>;
  addStoreUser(user: NewStoreUser): Promise<string>;
  agingFor(sale: unknown, today?: string | null): Promise<string | null>;
  allowOtorisasi(request: OtorisasiRequest): Promise<string>;
  apiErrorCode(error: ApiError): Promise<string | null>;
  apiErrorNumber(error: ApiError, field: string): Promise<number | null>;
  appGateView(): Promise<AppGateView>;
  appInfo(): Promise<AppInfo>;
  /** The program's own: a call from the page is refused. */
  applyAppGate(answer: AppConfigAnswer): Promise<AppGateState>;
  /** The program's own: a call from the page is refused. */
  applyMigrasi(tenantId: string, value: unknown): Promise<null>;
  /** The program's own: a call from the page is refused. */
  applyOnboarding(tenantId: string, value: unknown): Promise<null>;
  /** The program's own: a call from the page is refused. */
  applyPullResponse(answer: unknown, options?: ApplyOptions | null): Promise<ApplyResult>;
  applyRoleTemplate(roleId: string, roleName: string, template: RoleTemplateInfo): Promise<string>;
  approveDiscount(saleId: string, amount: number, password: string): Promise<DiscountApproval>;
  asciiOf(text: string): Promise<string>;
  backdateNoteOf(day: string | null, today?: string | null): Promise<BackdateNote>;
  backfillSales(from: string, limit?: number | null): Promise<BackfillResult>;
  barcodeModules(code: string): Promise<BarcodeModules | null>;
  blockingGate(state: AppGateState): Promise<string | null>;
  buildCatalogItem(item: Item): Promise<CatalogRow>;
  buildLine(draft: LineDraft): Promise<unknown>;
  buildPayment(draft: PaymentDraft, orderDate: string, occurredAt: string): Promise<unknown>;
  buildPromo(draft: PromoDraft): Promise<PromoPayload>;
  buildUrl(path: string, query?: unknown | null): Promise<string>;
  bukaLaci(): Promise<string>;
  bukaLaciOffered(): Promise<boolean>;
  bukaLaciSetelahNota(hasCash: boolean): Promise<boolean>;
  businessDate(instant: string): Promise<string>;
  calibrateLabelPrinter(): Promise<string>;
  calibrateLabelTspl(stock: unknown): Promise<string>;
  can(state: SessionState, gate: PolicyGateSpec): Promise<boolean>;
  canModule(state: SessionState, prefix: string): Promise<boolean>;
  canSeeCost(state: SessionState): Promise<boolean>;
  cancelSale(saleId: string, input: CancelInput): Promise<string>;
  cartAdd(itemId: string, unitId?: string | null, optionIds?: string[] | null): Promise<AddOutcome>;
  cartCheckout(input: PaymentInput, approvedSaleId?: string | null): Promise<CheckoutDone>;
  cartChoosePromo(promoId: string): Promise<CartView>;
  cartClear(): Promise<CartView>;
  cartDeleteBill(id: string): Promise<string>;
  cartLineBaseQty(line: CartLine): Promise<number>;
  cartLineKey(itemId: string, unitId: string, optionIds?: string[] | null): Promise<string>;
  cartLineTotal(line: CartLine): Promise<number>;
  cartLineUnitPrice(line: CartLine): Promise<number>;
  cartOpenBill(id: string): Promise<CartNotices>;
  cartOpenBillRows(): Promise<OpenBillRow[]>;
  cartPaymentView(input: PaymentInput): Promise<PaymentView>;
  cartRemovePromo(promoId: string): Promise<CartView>;
  cartRestoreDraft(): Promise<CartNotices>;
  cartSaveBill(label: string): Promise<string>;
  cartScan(text: string): Promise<ScanOutcome>;
  cartSetAgent(agentCustomerId?: string | null): Promise<CartView>;
  cartSetCustomer(customer?: CartCustomer | null): Promise<CartView>;
  cartSetDiscount(discount: CartDiscount): Promise<CartView>;
  cartSetMemo(key: string, memo?: string | null): Promise<CartView>;
  cartSetOptions(key: string, optionIds: string[]): Promise<CartView>;
  cartSetPrice(key: string, price: number): Promise<CartView>;
  cartSetQty(key: string, qty: number): Promise<CartView>;
  cartSetUnit(key: string, unitId: string): Promise<CartView>;
  cartState(): Promise<CartView>;
  cartTotals(subtotal: number, promoTotal: number, discount: CartDiscount, mayDiscount: boolean, kasir: KasirPrefs): Promise<CartTotals>;
  centerText(text: string, width: number): Promise<string>;
  changeStoreUserRole(id: string, name: string, roleId: string): Promise<string>;
  checkOptionLines(lines: RecipeLineDraft[]): Promise<RecipeCheck>;
  checkRecipeLines(lines: RecipeLineDraft[]): Promise<RecipeCheck>;
  checkStockForm(mode: string, quantity: string, reason: string, unitCost: string, stock: number, costPrice?: number | null): Promise<StockFormState>;
  chooseLabelPrinter(address: string): Promise<LabelPrinterSettings>;
  chooseStrukPrinter(address: string): Promise<null>;
  classifyRefusal(message: string): Promise<string>;
  clearAllFormDrafts(): Promise<null>;
  /** The program's own: a call from the page is refused. */
  clearDeviceBlock(): Promise<null>;
  clearFormDraft(formKey: string): Promise<null>;
  clearInvoicePrint(seq: number): Promise<boolean>;
  clearKasirDraft(): Promise<null>;
  /** The program's own: a call from the page is refused. */
  clearLogoCache(): Promise<null>;
  /** The program's own: a call from the page is refused. */
  clearPolicySnapshot(): Promise<null>;
  /** The program's own: a call from the page is refused. */
  clearPullCursors(): Promise<null>;
  /** The program's own: a call from the page is refused. */
  clearRaw(keys: string[]): Promise<null>;
  /** The program's own: a call from the page is refused. */
  clearReplicaEpoch(): Promise<null>;
  clientPlatform(): Promise<string>;
  closeReplica(): Promise<null>;
  code128Values(text: string): Promise<number[] | null>;
  compactAngka(n: number): Promise<string>;
  composeNota(prefix: string, slot: number, counter: number): Promise<string>;
  consignedLineIds(purchases: unknown[]): Promise<string[]>;
  consignmentGoneOf(rows: unknown[]): Promise<Record<string, ConsignmentGone>>;
  containsCatalogRows(rows: CatalogRow[], query: string): Promise<CatalogRow[]>;
  countOutstanding(): Promise<number>;
  createBrand(categoryId: string, name: string): Promise<CreatedId>;
  createCategory(name: string): Promise<CreatedId>;
  createCustomer(form: CustomerForm): Promise<string>;
  createCustomerCategory(name: string): Promise<string>;
  createItem(body: ItemBody): Promise<CreatedId>;
  createKomposisi(draft: KomposisiDraft): Promise<CreatedId>;
  createPaymentAccount(form: PaymentAccountForm): Promise<string>;
  createPromo(draft: PromoDraft): Promise<PromoCreated>;
  createRole(name: string, template?: string | null): Promise<RoleCreated>;
  currentDeviceId(): Promise<string | null>;
  customerFormProblems(form: CustomerForm, today?: string | null): Promise<unknown>;
  defaultRoleId(roles: AssignableRole[]): Promise<string | null>;
  deleteBrand(id: string): Promise<null>;
  deleteCanceledSale(saleId: string, reason: string): Promise<string>;
  deleteCategory(id: string): Promise<null>;
  deleteCustomerCategory(id: string): Promise<string>;
  deleteCustomers(ids: string[]): Promise<string>;
  deleteItem(id: string): Promise<null>;
  deleteItems(ids: string[]): Promise<number>;
  deleteItemsQuestion(ids: string[]): Promise<DeleteQuestion>;
  deleteModifierGroup(id: string): Promise<null>;
  deleteOpenBill(id: string): Promise<null>;
  deletePaymentAccount(id: string): Promise<string>;
  deletePromo(id: string): Promise<null>;
  deleteRole(roleId: string, roleName: string): Promise<string>;
  deniedOtorisasiUrl(request: OtorisasiRequest): Promise<string>;
  describeTarget(address: string): Promise<string>;
  discardFromQueue(recordId: string): Promise<unknown>;
  /** The program's own: a call from the page is refused. */
  discardOutboxRecord(recordId: string, actor: OutboxActor): Promise<unknown>;
  discountPasswordProblem(password: string): Promise<string | null>;
  dismissAppUpdate(): Promise<null>;
  dismissGraceNotice(): Promise<null>;
  displayKindLabel(displayKind: string, kind: string): Promise<string>;
  dockCounterText(summary: SyncSummary): Promise<string>;
  drainNow(): Promise<PushCounters>;
  drainOutbox(options?: DrainOptions | null): Promise<PushCounters>;
  drawerKickBytes(printer: PrinterProfile): Promise<string>;
  drawerPrinterOf(printers: PrinterProfile[], chosen?: string | null): Promise<PrinterProfile | null>;
  drawerWanted(mode: string, hasCash: boolean): Promise<boolean>;
  duplicatePromoDraft(promo: Promo): Promise<PromoDraft>;
  editSaleLines(saleId: string, body: unknown): Promise<string>;
  editableOpeningLayer(rows: unknown[]): Promise<unknown | null>;
  endImpersonation(reason: string): Promise<null>;
  enqueueCustomer(customer: CustomerInput): Promise<unknown>;
  enqueueSale(request: SaleRequest): Promise<EnqueuedSale>;
  enqueueSalePayment(saleId: string, payment: PaymentDraft): Promise<unknown>;
  enqueueSalePickup(saleId: string, date?: string | null): Promise<unknown>;
  enqueueSaleReturn(saleId: string, input: ReturnInput): Promise<RecordedReturn>;
  errorFor(status: number, body: unknown): Promise<ApiError>;
  escPosBytes(operations: unknown[]): Promise<string>;
  evaluateWithKategori(promotions: Promo[], entries: PromoEntry[], chosenIds: string[], declinedIds: string[], context: unknown): Promise<PromoEvaluation>;
  exportBarang(options: CatalogQuery, format: string): Promise<ExportResult>;
  exportFileName(prefix: string, format: string): Promise<string>;
  filterCustomerRows(rows: CustomerRow[], filter: CustomersFilter, lifetime?: CustomerLifetime[] | null, today?: string | null): Promise<CustomerRow[]>;
  filterStoreUsers(users: StoreUser[], filter: StoreUserFilter): Promise<StoreUser[]>;
  findCustomersForCart(query: string): Promise<CustomerPick[]>;
  findReferralAgents(query: string): Promise<CustomerPick[]>;
  foldCustomerStats(sales: unknown[]): Promise<unknown>;
  formatClock(instant: string): Promise<string>;
  formatIDR(amount: number): Promise<string>;
  formatLongDate(day: string): Promise<string>;
  formatNota(format: string, prefix: string, slot: number, counter: number, orderDate: string): Promise<string>;
  formatOpenDays(days: unknown): Promise<string>;
  formatQty(qty: number): Promise<string>;
  generateInternalBarcode(formBarcodes?: string[] | null): Promise<string>;
  getAppGateState(): Promise<AppGateState>;
  getDeviceId(): Promise<string | null>;
  getDeviceSlot(): Promise<number | null>;
  getDeviceStatus(): Promise<DeviceStatus>;
  getFeatureFlags(): Promise<unknown>;
  getFormDraft(formKey: string): Promise<FormDraft | null>;
  getImpersonation(): Promise<ReadOnlyView | null>;
  getKasirDraft(): Promise<unknown>;
  getLastFullResyncAt(): Promise<string | null>;
  getLastMeAt(): Promise<string | null>;
  getLastPullAt(): Promise<string | null>;
  getLogoCache(): Promise<unknown>;
  getNotaCounter(): Promise<number>;
  getOutboxRecord(recordId: string): Promise<OutboxRecord | null>;
  getPersistGranted(): Promise<boolean | null>;
  getPolicySnapshot(): Promise<PolicySnapshot | null>;
  getPrinterList(): Promise<PrinterProfile[]>;
  getPullCostVisible(): Promise<boolean | null>;
  getPullCursors(): Promise<unknown>;
  getPullWindow(): Promise<PullWindow | null>;
  getRayakanPrefs(): Promise<RayakanPrefs>;
  getReplicaEpoch(): Promise<number | null>;
  getSalesBackfill(): Promise<string | null>;
  getSessionState(): Promise<SessionState>;
  getShellView(): Promise<ShellView>;
  getSyncState(): Promise<SyncEngineState>;
  getTema(): Promise<string>;
  getTenantPin(): Promise<string | null>;
  graceStatus(lastMeAt: string | null, now: string): Promise<GraceStatus>;
  gridShelfOf(row: CatalogRow, varian?: VarianRow[] | null): Promise<GridShelf>;
  groupDraftProblem(draft: GroupDraft): Promise<string | null>;
  handOverSale(saleId: string): Promise<string>;
  handOverShortfall(remaining: number, amount: number): Promise<string | null>;
  hasReplicaFor(tenantId: string): Promise<boolean>;
  /** The program's own: a call from the page is refused. */
  hydrateDevice(): Promise<DeviceStatus>;
  isOfflineError(error: ApiError): Promise<boolean>;
  isPullTableKey(key: string): Promise<boolean>;
  isReadOnlyToken(token: string): Promise<boolean>;
  isRetryableError(error: ApiError): Promise<boolean>;
  isUuid(text: string): Promise<boolean>;
  itemPhotosFailedText(message?: string | null): Promise<string>;
  kasirGrid(query: string, includeEmpty: boolean, categoryId?: string | null): Promise<KasirGrid>;
  kindForStatus(status: number): Promise<ApiErrorKind>;
  komposisiDraftProblem(draft: KomposisiDraft): Promise<string | null>;
  labelCodeOf(item: LabelItem): Promise<string | null>;
  labelCopiesOf(copies: unknown, item: LabelItem): Promise<number>;
  labelDateCode(day: string): Promise<string>;
  labelLookOf(settings: LabelSettings, shopName: string, today?: string | null): Promise<LabelLook>;
  labelPriceText(item: LabelItem, look: LabelLook): Promise<string | null>;
  labelPrintView(itemIds: string[], copies: unknown): Promise<LabelPrintView>;
  labelPrinterListOf(stored: unknown): Promise<LabelPrinterProfile[]>;
  labelPrinterSettings(): Promise<LabelPrinterSettings>;
  labelStockOf(stored: unknown): Promise<LabelStock>;
  labelTspl(items: LabelItem[], copies: unknown, stock: unknown, look: LabelLook, dpi: number): Promise<string>;
  layerCostEditable(row: unknown, historyRows: unknown[]): Promise<boolean>;
  layerCostsOnDevice(rows: unknown[], consignedLineIds: string[]): Promise<Record<string, LayerCost>>;
  layoutLabel(content: LabelContent, stock: unknown, dpi: number): Promise<LabelLayout>;
  lineAmountsOf(line: StrukLine): Promise<LineAmounts>;
  lineCostOf(rows: unknown[]): Promise<LineCost | null>;
  lineQtyLabel(qty: number, unitName?: string | null): Promise<string>;
  lineTotal(line: SaleLineMoney): Promise<number>;
  listOutboxTombstones(): Promise<unknown>;
  listPromos(query: PromoListQuery): Promise<PromoListRow[]>;
  listReplicaTenants(): Promise<string[]>;
  listSerialPorts(): Promise<SerialPortEntry[]>;
  listSystemPrinters(): Promise<SystemPrinterEntry[]>;
  loadAgentTierChoices(): Promise<AgentTierChoice[]>;
  loadAiConnections(): Promise<AiConnection[]>;
  loadAssignableRoles(): Promise<AssignableRole[]>;
  loadBrands(): Promise<BrandRow[]>;
  loadCatalog(options?: CatalogQuery | null): Promise<CatalogRow[]>;
  loadCatalogIndex(): Promise<CatalogIndex>;
  loadCatalogRow(itemId: string): Promise<CatalogRow | null>;
  loadCategories(): Promise<Category[]>;
  loadCustomer(id: string): Promise<CustomerRow | null>;
  loadCustomerCategories(): Promise<NamedRef[]>;
  loadCustomerStats(): Promise<LifetimeStats[]>;
  loadCustomers(options?: CustomersQuery | null): Promise<CustomerRow[]>;
  loadDevices(): Promise<StoreDevice[]>;
  loadInventoryValue(): Promise<unknown>;
  loadItemMovements(itemId: string): Promise<unknown[]>;
  loadMyStores(): Promise<StoreMembership[]>;
  loadOpenBills(): Promise<unknown[]>;
  loadOutboxSheet(recordId?: string | null): Promise<OutboxSheet>;
  loadOverdueReceivables(): Promise<ReceivableAlert>;
  loadPaymentAccounts(method?: string | null): Promise<PaymentAccount[]>;
  loadPilihan(): Promise<Pilihan>;
  loadPromoCards(): Promise<PromoCard[]>;
  loadPromoUsage(fromDay: string, toDay: string): Promise<PromoUsage[]>;
  loadPromos(): Promise<Promo[]>;
  loadRolesTab(): Promise<RolesTab>;
  loadSale(id: string): Promise<SaleView | null>;
  loadSaleActions(saleId: string): Promise<SaleActionSet>;
  loadSaleEditDraft(saleId: string): Promise<SaleEditDraft>;
  loadSales(query?: SalesQuery | null): Promise<SaleView[]>;
  loadSalesHeadline(): Promise<SalesHeadline>;
  loadStalledOutbox(): Promise<OutboxRecord[]>;
  loadStockBySupplier(): Promise<unknown>;
  loadStockMap(): Promise<Record<string, number>>;
  loadStockTrail(itemId: string, limit?: number | null): Promise<StockTrailRow[]>;
  loadStoreUsers(): Promise<StoreUser[]>;
  loadSuppliers(): Promise<unknown[]>;
  loadSyncSummary(): Promise<SyncSummary>;
  loadTokoSettings(): Promise<TokoSettings>;
  loadWaitingPaidOrders(): Promise<WaitingOrdersAlert>;
  logoProblem(contentType: string, size: number): Promise<string | null>;
  lookupBarcode(text: string): Promise<BarcodeHit | null>;
  makeableOnDevice(itemId: string): Promise<number | null>;
  markEmailVerified(): Promise<null>;
  markTourSeen(): Promise<null>;
  /** The program's own: a call from the page is refused. */
  mergePullCursors(entries: unknown): Promise<unknown>;
  messageFrom(status: number, body: unknown): Promise<string>;
  money(amount: number): Promise<string>;
  moveItems(ids: string[], brandId: string): Promise<number>;
  movementLabel(type: string): Promise<string | null>;
  nameLines(name: string, most: number, columns: number): Promise<string[]>;
  newId(): Promise<string>;
  newPromoDraft(): Promise<PromoDraft>;
  newRecord(event: unknown, queuedAt: string): Promise<OutboxRecord>;
  newRoleProblem(name: string): Promise<string | null>;
  newSaleId(): Promise<string>;
  newUserProblem(user: NewStoreUser): Promise<string | null>;
  nextNotaNumber(prefix: string): Promise<NotaNumber>;
  normalizeNotaFormat(format: string): Promise<string | null>;
  normalizeOpenDays(days: unknown): Promise<string[]>;
  normalizeSearchText(text: string): Promise<string>;
  notaFormatProblem(format: string): Promise<string | null>;
  /** The program's own: a call from the page is refused. */
  noteDeviceRefused(error: ApiError): Promise<string | null>;
  /** The program's own: a call from the page is refused. */
  noteServerContact(): Promise<DeviceStatus>;
  noteSyncActivity(): Promise<null>;
  noteSyncAttention(reason: string): Promise<null>;
  noteSyncOnline(online: boolean): Promise<null>;
  noteWindowAttention(): Promise<null>;
  /** The program's own: a call from the page is refused. */
  notifyPushed(): Promise<CycleOutcome>;
  notifySessionChanged(): Promise<null>;
  nowIso(): Promise<string>;
  openBillLabel(label: string): Promise<string>;
  openImpersonationLink(code: string): Promise<ViewOpening>;
  openOtorisasi(search: string): Promise<OtorisasiView>;
  openReplica(tenantId: string, namespace?: string | null): Promise<OpenedReplica>;
  openReplicaTenantId(): Promise<string | null>;
  openSampleStore(): Promise<string>;
  otorisasiReadable(): Promise<string[]>;
  otorisasiRequestOf(search: string): Promise<OtorisasiRequest | null>;
  outboxLabel(event: unknown): Promise<string>;
  outboxQueue(): Promise<OutboxRecord[]>;
  outboxReasonText(record: OutboxRecord): Promise<string>;
  parseAppConfig(answer: unknown): Promise<AppConfigAnswer | null>;
  parseLanInput(text: string): Promise<LanInput>;
  payAndHandOver(saleId: string, form: PaymentForm): Promise<string>;
  paymentAccountProblem(form: PaymentAccountForm): Promise<string | null>;
  paymentLabel(method: string): Promise<string>;
  paymentPanelOf(total: number, input: PaymentInput, hasCustomer: boolean, cartEmpty: boolean, minDpPercent: number): Promise<PaymentPanel>;
  paymentStagesOf(payments: SalePayment[]): Promise<string[]>;
  paymentsInPayOrder(sale: unknown): Promise<SalePayment[]>;
  pendingInvoicePrint(): Promise<InvoicePrintRequest | null>;
  phoneDigits(phone: string): Promise<string>;
  photoProblem(contentType: string, size: number): Promise<string | null>;
  photoShrinkPlan(contentType: string, width: number, height: number, size: number): Promise<PhotoShrinkPlan>;
  pickLabelPrinter(picked: LabelPrinterProfile, adding: boolean): Promise<LabelPrinterSettings>;
  pickPrinter(picked: PrinterProfile, adding: boolean): Promise<PrinterSettingsView>;
  pickRuleLabel(minPick: number, maxPick: number): Promise<string>;
  pickRuleSentence(minPick: number, maxPick: number): Promise<string>;
  pickupQueuedIn(records: OutboxRecord[]): Promise<boolean>;
  pictureDataUrl(url: string): Promise<string>;
  plainSummary(promo: Promo, categories?: NamedRef[] | null, brands?: NamedRef[] | null, customerCategories?: NamedRef[] | null): Promise<string>;
  policyEditorView(catalog: PolicyCatalog, ticked: string[], grants: RoleGrant[], query: string): Promise<PolicyEditorView>;
  policyHint(policy: string): Promise<string | null>;
  policyModuleLabel(module: string): Promise<string>;
  ppnAmount(amount: number, terms: PpnTerms): Promise<number>;
  ppnGross(amount: number, terms: PpnTerms): Promise<number>;
  ppnTermsOf(kasir: KasirPrefs): Promise<PpnTerms>;
  priceForMargin(baseCost: number, packSize: number, percent: number): Promise<number | null>;
  printBytes(address: string, bytes: string): Promise<null>;
  printDialogView(saleId: string, paper?: string | null, change?: number | null): Promise<PrintDialogView>;
  printLabelTest(): Promise<string>;
  printLabels(itemIds: string[], copies: unknown): Promise<string>;
  printSaleReceipt(saleId: string, paper: string, change?: number | null, address?: string | null): Promise<string>;
  printTestPage(): Promise<string>;
  printedPaymentsOf(sale: StrukSale, shop: InvoiceShop, change?: number | null): Promise<PrintedPayment[]>;
  printerErrorMessage(error?: unknown | null): Promise<string>;
  printerListOf(stored: unknown): Promise<PrinterProfile[]>;
  printerSettings(): Promise<PrinterSettingsView>;
  printerTarget(address: string): Promise<PrinterTarget>;
  productTourView(path: string): Promise<ProductTourView>;
  promoDraftOf(promo: Promo): Promise<PromoDraft>;
  promoStatus(promo: Promo, instant: unknown): Promise<string>;
  promoTotal(applied: AppliedPromo[]): Promise<number>;
  /** The program's own: a call from the page is refused. */
  pruneSynced(ageMs?: number | null): Promise<number>;
  pullAfterWrite(tables?: string[] | null): Promise<CycleOutcome>;
  pullAll(options?: PullOptions | null): Promise<PullSummary>;
  pullOnce(options?: PullOptions | null): Promise<PullRound>;
  /** The program's own: a call from the page is refused. */
  pushOutboxTombstone(tombstone: unknown): Promise<null>;
  qtyMilli(q: number): Promise<number>;
  qtyRound(q: number): Promise<number>;
  qtyTimesIDR(q: number, price: number): Promise<number>;
  readInt(key: string): Promise<number | null>;
  readJSON(key: string): Promise<unknown>;
  readRaw(key: string): Promise<string | null>;
  receivableAgeBand(days: number): Promise<string>;
  recipeCost(itemId: string): Promise<number>;
  recordSalePayment(saleId: string, form: PaymentForm): Promise<string>;
  recordSaleReturn(saleId: string, input: ReturnInput): Promise<string>;
  recordStockMovement(itemId: string, type: string, input: StockMovementInput): Promise<StockAfter>;
  refresh(): Promise<SessionState>;
  refreshAppConfig(): Promise<boolean>;
  refreshDeviceToken(): Promise<RefreshReport>;
  refundCanceledSale(saleId: string, input: LaterRefundInput): Promise<string>;
  registrationProblems(fields: unknown, emailOnly: boolean): Promise<FieldProblem[]>;
  relativeDayLabel(day: string, today?: string | null): Promise<string>;
  reloadSession(): Promise<SessionState>;
  removeLabelPrinter(address: string): Promise<LabelPrinterSettings>;
  removePrinter(address: string): Promise<PrinterSettingsView>;
  removeStoreUser(id: string): Promise<string>;
  removeTokoLogo(): Promise<null>;
  renameCategory(id: string, name: string): Promise<null>;
  renameCustomerCategory(id: string, name: string): Promise<string>;
  renameDevice(id: string, name: string): Promise<string>;
  renameStoreUser(id: string, name: string): Promise<string>;
  requestInvoicePrint(saleId: string, change: number, hasCash: boolean): Promise<InvoicePrintRequest>;
  requestPasswordLink(email: string): Promise<null>;
  resendVerification(): Promise<string>;
  reservedOnDeviceAll(): Promise<Record<string, number>>;
  resetKasirRole(roleId: string): Promise<string>;
  /** The program's own: a call from the page is refused. */
  resetReplica(tenantId: string, namespace?: string | null, force?: boolean | null): Promise<null>;
  restoreDevice(id: string, name: string): Promise<string>;
  resyncFromZero(): Promise<CycleOutcome>;
  /** The program's own: a call from the page is refused. */
  retractRows(table: string, keys: string[]): Promise<number>;
  retryAllStalled(): Promise<number>;
  retryOutboxRecord(recordId: string): Promise<boolean>;
  retryableForKind(kind: ApiErrorKind): Promise<boolean>;
  returnCreditableOf(sale: unknown, saleItemId: string): Promise<number>;
  returnLineDefaultAmount(sale: unknown, saleItemId: string, q: number): Promise<number>;
  returnRefundCap(sale: unknown, credit: number): Promise<number>;
  returnRestockCostOf(rows: unknown[], returnLineIds: string[]): Promise<number | null>;
  returnableQtyOf(sale: unknown, saleItemId: string): Promise<number>;
  revokeAiConnection(id: string, clientName: string): Promise<string>;
  revokeDevice(id: string, name: string): Promise<string>;
  roleDisplayName(name: string, code: string | null): Promise<string>;
  roundTotal(amount: number, mode: string): Promise<number>;
  roundingDiscountFor(base: number, terms: PpnTerms, mode: string): Promise<number>;
  rule(width: number, solid?: boolean | null): Promise<string>;
  runAppUpdate(onSheet: boolean): Promise<UpdaterRun>;
  saleDpp(sale: unknown): Promise<number>;
  saleEditLineFor(itemId: string): Promise<SaleEditLine | null>;
  saleEditSearch(query: string): Promise<SaleEditLine[]>;
  saleEditSummaryOf(draft: SaleEditDraft): Promise<SaleEditSummary>;
  saleEditWithOptions(line: SaleEditLine, optionIds: string[]): Promise<SaleEditLine>;
  saleIsOpen(sale: unknown): Promise<boolean>;
  saleIsOrder(sale: unknown): Promise<boolean>;
  saleItemBaseQty(line: SaleLineMoney, packSize?: number | null): Promise<number>;
  saleOutstanding(sale: unknown): Promise<number>;
  salePaidAmount(sale: unknown): Promise<number>;
  salePpn(sale: unknown): Promise<number>;
  salePpnTermsOf(sale: unknown): Promise<PpnTerms>;
  saleStatus(sale: unknown): Promise<string>;
  saleSubtotal(lines: SaleLineMoney[]): Promise<number>;
  saleTotal(sale: unknown): Promise<number>;
  saveDiscountPassword(password?: string | null): Promise<null>;
  saveItemPhotos(itemId: string, photos: ItemPhotoInput[]): Promise<null>;
  saveKasirPrefs(kasir: KasirPrefs): Promise<null>;
  saveKomposisi(itemId: string, lines: RecipeLineDraft[]): Promise<null>;
  saveLabelSettings(label: LabelSettings): Promise<null>;
  saveModifierGroup(draft: GroupDraft): Promise<string>;
  saveOpenBill(bill: OpenBill): Promise<null>;
  saveProfilToko(profile: TokoProfile): Promise<null>;
  saveRolePolicies(roleId: string, roleName: string, policyIds: string[]): Promise<string>;
  saveSaleEdit(draft: SaleEditDraft): Promise<string>;
  saveStrukSettings(struk: StrukSettings): Promise<null>;
  saveTokoIdentity(name: string, notaPrefix: string, notaFormat?: string | null): Promise<null>;
  saveTokoSettings(fields: unknown): Promise<null>;
  searchCatalogRows(rows: CatalogRow[], query: string, limit?: number | null): Promise<CatalogRow[]>;
  searchCustomerRows(rows: CustomerPick[], query: string, limit?: number | null): Promise<CustomerPick[]>;
  sendPasswordLink(): Promise<string>;
  serveInvoicePrint(seq: number): Promise<PrintServed>;
  setCustomersActive(ids: string[], active: boolean): Promise<string>;
  setFormDraft(formKey: string, value: unknown, base?: unknown | null): Promise<null>;
  setItemPilihan(itemId: string, groupIds: string[]): Promise<null>;
  setKasirDraft(draft: unknown): Promise<null>;
  setLabelPrinterPrefs(profile: LabelPrinterProfile): Promise<LabelPrinterSettings>;
  /** The program's own: a call from the page is refused. */
  setLastFullResyncAt(at: string): Promise<null>;
  /** The program's own: a call from the page is refused. */
  setLastPullAt(at: string): Promise<null>;
  /** The program's own: a call from the page is refused. */
  setLogoCache(logo: unknown): Promise<null>;
  setPasswordFromLink(token: string, password: string, repeat: string): Promise<string>;
  /** The program's own: a call from the page is refused. */
  setPersistGranted(granted: boolean): Promise<null>;
  /** The program's own: a call from the page is refused. */
  setPolicySnapshot(snapshot: PolicySnapshot): Promise<null>;
  setPrinterPrefs(profile: PrinterProfile): Promise<PrinterSettingsView>;
  setPromoActive(promo: Promo, isActive: boolean): Promise<null>;
  /** The program's own: a call from the page is refused. */
  setPullCostVisible(visible: boolean): Promise<null>;
  /** The program's own: a call from the page is refused. */
  setPullWindow(days: unknown, from: unknown): Promise<boolean>;
  setRayakanPrefs(changes: unknown): Promise<RayakanPrefs>;
  /** The program's own: a call from the page is refused. */
  setReplicaEpoch(epoch: number): Promise<null>;
  /** The program's own: a call from the page is refused. */
  setSalesBackfill(mark: string): Promise<null>;
  setStoreUserActive(id: string, name: string, active: boolean): Promise<string>;
  setStoreUserPassword(id: string, name: string, password: string, invited: boolean): Promise<string>;
  setTema(choice: string): Promise<string>;
  sheetFit(contentHeight: number, paper: string): Promise<number>;
  sheetInvoiceFor(saleId: string, paper: string, change?: number | null): Promise<SheetInvoice>;
  sheetInvoiceOf(sale: StrukSale, shop: InvoiceShop, change?: number | null, paper?: string | null): Promise<SheetInvoice>;
  shrunkPhotoChoice(contentType: string, sourceSize: number, webpSize?: number | null, jpegSize?: number | null): Promise<string>;
  signIn(email: string, password: string): Promise<null>;
  signOut(): Promise<null>;
  signUp(fields: unknown): Promise<null>;
  splitShelfValue(cost: LayerCost | null, stock: number): Promise<unknown>;
  startImpersonation(code: string): Promise<SessionState>;
  startSync(tenantId: string): Promise<null>;
  stickerSheet(itemIds: string[], copies: unknown): Promise<StickerSheet>;
  stockOnDeviceAll(): Promise<Record<string, number>>;
  stockStatusFor(kind: string, stock: number, reorderPoint: number): Promise<string | null>;
  stockTrailTitle(row: StockTrailRow): Promise<string>;
  stopSync(): Promise<null>;
  strukBytes(sale: StrukSale, paper: string, shop: InvoiceShop, change?: number | null, columns?: number | null): Promise<string>;
  strukRoute(bridgeAvailable: boolean, dialogAvailable: boolean, printerSaved: boolean, thermal: boolean): Promise<string>;
  submitSignIn(email: string, password: string): Promise<null>;
  submitSignUp(fields: unknown): Promise<null>;
  sweepImpersonationReplicas(): Promise<number>;
  switchStore(tenantId: string): Promise<null>;
  switchTenant(tenantId: string): Promise<OpenedReplica>;
  syncBadgeOf(records: OutboxRecord[]): Promise<SyncBadge | null>;
  syncNow(reason?: string | null): Promise<CycleOutcome>;
  tandaTerimaBytes(slip: TandaTerima, columns: number): Promise<string>;
  tenantIdFromToken(token: string): Promise<string | null>;
  terminate(): Promise<null>;
  testDrawer(): Promise<string>;
  testLabelTspl(shopName: string, stock: unknown, look: LabelLook, dpi: number): Promise<string>;
  testPageBytes(paper: string, shopName: string, columns?: number | null): Promise<string>;
  thermalPageOf(sale: StrukSale, paper: string, shop: InvoiceShop, change?: number | null): Promise<ThermalPage>;
  toSaleLineDrafts(lines: CartLine[]): Promise<SaleLineDraft[]>;
  toWire(event: unknown): Promise<unknown>;
  todayISO(): Promise<string>;
  tokenClaims(token: string): Promise<unknown>;
  /** The program's own: a call from the page is refused. */
  touchLastMeAt(at?: string | null): Promise<null>;
  tsplString(text: string): Promise<string>;
  twoColumns(left: string, right: string, width: number): Promise<string[]>;
  undoSalePickup(saleId: string): Promise<string>;
  unitMarginLine(baseCost: number, packSize: number, price: number, unitName: string): Promise<string>;
  updateBrand(id: string, changes: unknown): Promise<null>;
  updateCustomer(id: string, form: CustomerForm): Promise<string>;
  updateItem(id: string, body: ItemBody): Promise<null>;
  updateLayerCost(movementId: string, unitCost: number): Promise<null>;
  updatePaymentAccount(id: string, form: PaymentAccountForm): Promise<string>;
  updatePromo(id: string, draft: PromoDraft): Promise<null>;
  updateSale(saleId: string, changes: SaleChanges): Promise<string>;
  uploadTokoLogo(contentType: string, data: string): Promise<null>;
  useInvoiceShop(): Promise<InvoiceShop>;
  useSession(): Promise<SessionInfo>;
  useTokoLogo(): Promise<TokoLogo>;
  userStatusLabel(status: string): Promise<string>;
  validatePicks(groups: PilihanGroup[], optionIds: string[]): Promise<string | null>;
  validatePromo(draft: PromoDraft): Promise<string | null>;
  validateUnits(units: UnitDraft[], sellable: boolean): Promise<UnitsCheck>;
  varianOfGroups(row: CatalogRow, figures: Record<string, OptionFigures>): Promise<VarianRow[]>;
  verifyEmailLink(token?: string | null): Promise<LinkOutcome>;
  viewBannerText(view: ReadOnlyView): Promise<string>;
  viewPageText(ended?: string | null, failedStatus?: number | null): Promise<string>;
  /** The program's own: a call from the page is refused. */
  wipeReplicatedRows(): Promise<null>;
  withDrawerKick(printer: PrinterProfile, bytes: string): Promise<string>;
  withPickedPrinter(printers: PrinterProfile[], activeAddress: string | null, picked: PrinterProfile, adding: boolean): Promise<PrinterProfile[]>;
  wrapText(text: string, width: number, indent?: string | null): Promise<string[]>;
  /** The program's own: a call from the page is refused. */
  writeRaw(key: string, value: string): Promise<null>;
}

export const CORE_COMMAND_NAMES = [
  "activePrinterOf",
  "addStore",
  "addStoreUser",
  "agingFor",
  "allowOtorisasi",
  "apiErrorCode",
  "apiErrorNumber",
  "appGateView",
  "appInfo",
  "applyAppGate",
  "applyMigrasi",
  "applyOnboarding",
  "applyPullResponse",
  "applyRoleTemplate",
  "approveDiscount",
  "asciiOf",
  "backdateNoteOf",
  "backfillSales",
  "barcodeModules",
  "blockingGate",
  "buildCatalogItem",
  "buildLine",
  "buildPayment",
  "buildPromo",
  "buildUrl",
  "bukaLaci",
  "bukaLaciOffered",
  "bukaLaciSetelahNota",
  "businessDate",
  "calibrateLabelPrinter",
  "calibrateLabelTspl",
  "can",
  "canModule",
  "canSeeCost",
  "cancelSale",
  "cartAdd",
  "cartCheckout",
  "cartChoosePromo",
  "cartClear",
  "cartDeleteBill",
  "cartLineBaseQty",
  "cartLineKey",
  "cartLineTotal",
  "cartLineUnitPrice",
  "cartOpenBill",
  "cartOpenBillRows",
  "cartPaymentView",
  "cartRemovePromo",
  "cartRestoreDraft",
  "cartSaveBill",
  "cartScan",
  "cartSetAgent",
  "cartSetCustomer",
  "cartSetDiscount",
  "cartSetMemo",
  "cartSetOptions",
  "cartSetPrice",
  "cartSetQty",
  "cartSetUnit",
  "cartState",
  "cartTotals",
  "centerText",
  "changeStoreUserRole",
  "checkOptionLines",
  "checkRecipeLines",
  "checkStockForm",
  "chooseLabelPrinter",
  "chooseStrukPrinter",
  "classifyRefusal",
  "clearAllFormDrafts",
  "clearDeviceBlock",
  "clearFormDraft",
  "clearInvoicePrint",
  "clearKasirDraft",
  "clearLogoCache",
  "clearPolicySnapshot",
  "clearPullCursors",
  "clearRaw",
  "clearReplicaEpoch",
  "clientPlatform",
  "closeReplica",
  "code128Values",
  "compactAngka",
  "composeNota",
  "consignedLineIds",
  "consignmentGoneOf",
  "containsCatalogRows",
  "countOutstanding",
  "createBrand",
  "createCategory",
  "createCustomer",
  "createCustomerCategory",
  "createItem",
  "createKomposisi",
  "createPaymentAccount",
  "createPromo",
  "createRole",
  "currentDeviceId",
  "customerFormProblems",
  "defaultRoleId",
  "deleteBrand",
  "deleteCanceledSale",
  "deleteCategory",
  "deleteCustomerCategory",
  "deleteCustomers",
  "deleteItem",
  "deleteItems",
  "deleteItemsQuestion",
  "deleteModifierGroup",
  "deleteOpenBill",
  "deletePaymentAccount",
  "deletePromo",
  "deleteRole",
  "deniedOtorisasiUrl",
  "describeTarget",
  "discardFromQueue",
  "discardOutboxRecord",
  "discountPasswordProblem",
  "dismissAppUpdate",
  "dismissGraceNotice",
  "displayKindLabel",
  "dockCounterText",
  "drainNow",
  "drainOutbox",
  "drawerKickBytes",
  "drawerPrinterOf",
  "drawerWanted",
  "duplicatePromoDraft",
  "editSaleLines",
  "editableOpeningLayer",
  "endImpersonation",
  "enqueueCustomer",
  "enqueueSale",
  "enqueueSalePayment",
  "enqueueSalePickup",
  "enqueueSaleReturn",
  "errorFor",
  "escPosBytes",
  "evaluateWithKategori",
  "exportBarang",
  "exportFileName",
  "filterCustomerRows",
  "filterStoreUsers",
  "findCustomersForCart",
  "findReferralAgents",
  "foldCustomerStats",
  "formatClock",
  "formatIDR",
  "formatLongDate",
  "formatNota",
  "formatOpenDays",
  "formatQty",
  "generateInternalBarcode",
  "getAppGateState",
  "getDeviceId",
  "getDeviceSlot",
  "getDeviceStatus",
  "getFeatureFlags",
  "getFormDraft",
  "getImpersonation",
  "getKasirDraft",
  "getLastFullResyncAt",
  "getLastMeAt",
  "getLastPullAt",
  "getLogoCache",
  "getNotaCounter",
  "getOutboxRecord",
  "getPersistGranted",
  "getPolicySnapshot",
  "getPrinterList",
  "getPullCostVisible",
  "getPullCursors",
  "getPullWindow",
  "getRayakanPrefs",
  "getReplicaEpoch",
  "getSalesBackfill",
  "getSessionState",
  "getShellView",
  "getSyncState",
  "getTema",
  "getTenantPin",
  "graceStatus",
  "gridShelfOf",
  "groupDraftProblem",
  "handOverSale",
  "handOverShortfall",
  "hasReplicaFor",
  "hydrateDevice",
  "isOfflineError",
  "isPullTableKey",
  "isReadOnlyToken",
  "isRetryableError",
  "isUuid",
  "itemPhotosFailedText",
  "kasirGrid",
  "kindForStatus",
  "komposisiDraftProblem",
  "labelCodeOf",
  "labelCopiesOf",
  "labelDateCode",
  "labelLookOf",
  "labelPriceText",
  "labelPrintView",
  "labelPrinterListOf",
  "labelPrinterSettings",
  "labelStockOf",
  "labelTspl",
  "layerCostEditable",
  "layerCostsOnDevice",
  "layoutLabel",
  "lineAmountsOf",
  "lineCostOf",
  "lineQtyLabel",
  "lineTotal",
  "listOutboxTombstones",
  "listPromos",
  "listReplicaTenants",
  "listSerialPorts",
  "listSystemPrinters",
  "loadAgentTierChoices",
  "loadAiConnections",
  "loadAssignableRoles",
  "loadBrands",
  "loadCatalog",
  "loadCatalogIndex",
  "loadCatalogRow",
  "loadCategories",
  "loadCustomer",
  "loadCustomerCategories",
  "loadCustomerStats",
  "loadCustomers",
  "loadDevices",
  "loadInventoryValue",
  "loadItemMovements",
  "loadMyStores",
  "loadOpenBills",
  "loadOutboxSheet",
  "loadOverdueReceivables",
  "loadPaymentAccounts",
  "loadPilihan",
  "loadPromoCards",
  "loadPromoUsage",
  "loadPromos",
  "loadRolesTab",
  "loadSale",
  "loadSaleActions",
  "loadSaleEditDraft",
  "loadSales",
  "loadSalesHeadline",
  "loadStalledOutbox",
  "loadStockBySupplier",
  "loadStockMap",
  "loadStockTrail",
  "loadStoreUsers",
  "loadSuppliers",
  "loadSyncSummary",
  "loadTokoSettings",
  "loadWaitingPaidOrders",
  "logoProblem",
  "lookupBarcode",
  "makeableOnDevice",
  "markEmailVerified",
  "markTourSeen",
  "mergePullCursors",
  "messageFrom",
  "money",
  "moveItems",
  "movementLabel",
  "nameLines",
  "newId",
  "newPromoDraft",
  "newRecord",
  "newRoleProblem",
  "newSaleId",
  "newUserProblem",
  "nextNotaNumber",
  "normalizeNotaFormat",
  "normalizeOpenDays",
  "normalizeSearchText",
  "notaFormatProblem",
  "noteDeviceRefused",
  "noteServerContact",
  "noteSyncActivity",
  "noteSyncAttention",
  "noteSyncOnline",
  "noteWindowAttention",
  "notifyPushed",
  "notifySessionChanged",
  "nowIso",
  "openBillLabel",
  "openImpersonationLink",
  "openOtorisasi",
  "openReplica",
  "openReplicaTenantId",
  "openSampleStore",
  "otorisasiReadable",
  "otorisasiRequestOf",
  "outboxLabel",
  "outboxQueue",
  "outboxReasonText",
  "parseAppConfig",
  "parseLanInput",
  "payAndHandOver",
  "paymentAccountProblem",
  "paymentLabel",
  "paymentPanelOf",
  "paymentStagesOf",
  "paymentsInPayOrder",
  "pendingInvoicePrint",
  "phoneDigits",
  "photoProblem",
  "photoShrinkPlan",
  "pickLabelPrinter",
  "pickPrinter",
  "pickRuleLabel",
  "pickRuleSentence",
  "pickupQueuedIn",
  "pictureDataUrl",
  "plainSummary",
  "policyEditorView",
  "policyHint",
  "policyModuleLabel",
  "ppnAmount",
  "ppnGross",
  "ppnTermsOf",
  "priceForMargin",
  "printBytes",
  "printDialogView",
  "printLabelTest",
  "printLabels",
  "printSaleReceipt",
  "printTestPage",
  "printedPaymentsOf",
  "printerErrorMessage",
  "printerListOf",
  "printerSettings",
  "printerTarget",
  "productTourView",
  "promoDraftOf",
  "promoStatus",
  "promoTotal",
  "pruneSynced",
  "pullAfterWrite",
  "pullAll",
  "pullOnce",
  "pushOutboxTombstone",
  "qtyMilli",
  "qtyRound",
  "qtyTimesIDR",
  "readInt",
  "readJSON",
  "readRaw",
  "receivableAgeBand",
  "recipeCost",
  "recordSalePayment",
  "recordSaleReturn",
  "recordStockMovement",
  "refresh",
  "refreshAppConfig",
  "refreshDeviceToken",
  "refundCanceledSale",
  "registrationProblems",
  "relativeDayLabel",
  "reloadSession",
  "removeLabelPrinter",
  "removePrinter",
  "removeStoreUser",
  "removeTokoLogo",
  "renameCategory",
  "renameCustomerCategory",
  "renameDevice",
  "renameStoreUser",
  "requestInvoicePrint",
  "requestPasswordLink",
  "resendVerification",
  "reservedOnDeviceAll",
  "resetKasirRole",
  "resetReplica",
  "restoreDevice",
  "resyncFromZero",
  "retractRows",
  "retryAllStalled",
  "retryOutboxRecord",
  "retryableForKind",
  "returnCreditableOf",
  "returnLineDefaultAmount",
  "returnRefundCap",
  "returnRestockCostOf",
  "returnableQtyOf",
  "revokeAiConnection",
  "revokeDevice",
  "roleDisplayName",
  "roundTotal",
  "roundingDiscountFor",
  "rule",
  "runAppUpdate",
  "saleDpp",
  "saleEditLineFor",
  "saleEditSearch",
  "saleEditSummaryOf",
  "saleEditWithOptions",
  "saleIsOpen",
  "saleIsOrder",
  "saleItemBaseQty",
  "saleOutstanding",
  "salePaidAmount",
  "salePpn",
  "salePpnTermsOf",
  "saleStatus",
  "saleSubtotal",
  "saleTotal",
  "saveDiscountPassword",
  "saveItemPhotos",
  "saveKasirPrefs",
  "saveKomposisi",
  "saveLabelSettings",
  "saveModifierGroup",
  "saveOpenBill",
  "saveProfilToko",
  "saveRolePolicies",
  "saveSaleEdit",
  "saveStrukSettings",
  "saveTokoIdentity",
  "saveTokoSettings",
  "searchCatalogRows",
  "searchCustomerRows",
  "sendPasswordLink",
  "serveInvoicePrint",
  "setCustomersActive",
  "setFormDraft",
  "setItemPilihan",
  "setKasirDraft",
  "setLabelPrinterPrefs",
  "setLastFullResyncAt",
  "setLastPullAt",
  "setLogoCache",
  "setPasswordFromLink",
  "setPersistGranted",
  "setPolicySnapshot",
  "setPrinterPrefs",
  "setPromoActive",
  "setPullCostVisible",
  "setPullWindow",
  "setRayakanPrefs",
  "setReplicaEpoch",
  "setSalesBackfill",
  "setStoreUserActive",
  "setStoreUserPassword",
  "setTema",
  "sheetFit",
  "sheetInvoiceFor",
  "sheetInvoiceOf",
  "shrunkPhotoChoice",
  "signIn",
  "signOut",
  "signUp",
  "splitShelfValue",
  "startImpersonation",
  "startSync",
  "stickerSheet",
  "stockOnDeviceAll",
  "stockStatusFor",
  "stockTrailTitle",
  "stopSync",
  "strukBytes",
  "strukRoute",
  "submitSignIn",
  "submitSignUp",
  "sweepImpersonationReplicas",
  "switchStore",
  "switchTenant",
  "syncBadgeOf",
  "syncNow",
  "tandaTerimaBytes",
  "tenantIdFromToken",
  "terminate",
  "testDrawer",
  "testLabelTspl",
  "testPageBytes",
  "thermalPageOf",
  "toSaleLineDrafts",
  "toWire",
  "todayISO",
  "tokenClaims",
  "touchLastMeAt",
  "tsplString",
  "twoColumns",
  "undoSalePickup",
  "unitMarginLine",
  "updateBrand",
  "updateCustomer",
  "updateItem",
  "updateLayerCost",
  "updatePaymentAccount",
  "updatePromo",
  "updateSale",
  "uploadTokoLogo",
  "useInvoiceShop",
  "useSession",
  "useTokoLogo",
  "userStatusLabel",
  "validatePicks",
  "validatePromo",
  "validateUnits",
  "varianOfGroups",
  "verifyEmailLink",
  "viewBannerText",
  "viewPageText",
  "wipeReplicatedRows",
  "withDrawerKick",
  "withPickedPrinter",
  "wrapText",
  "writeRaw",
] as const;

export interface CoreEvents {
  "session": SessionState;
  "cart": CartView;
  "print.request": InvoicePrintRequest;
  "print.notice": PrintNotice;
  "printer.chosen": PrinterChosen;
  "app-gates": AppGateState;
  "toast": CoreToast;
  "replica-changed": ReplicaChange;
  "sync-state": SyncEngineState;
  "impersonation-ended": ViewEnded;
  "upload-progress": UploadProgress;
}
