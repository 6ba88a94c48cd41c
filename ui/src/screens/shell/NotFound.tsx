import { Notice, usePageTitle } from "../../components/ui";
import { Link } from "../../lib/router";

export function PageNotFound() {
  usePageTitle("Halaman tidak ditemukan");
  return (
    <Notice
      title="Halaman tidak ditemukan"
      body="Alamat ini bukan salah satu halaman Lumbara. Periksa tautannya, atau kembali ke dashboard."
    >
      <Link href="/dashboard" class="btn btn-primary">
        Ke Dashboard
      </Link>
    </Notice>
  );
}

export function RecordNotFound(props: { back: { href: string; label: string } }) {
  usePageTitle("Data tidak ditemukan");
  return (
    <Notice
      title="Data tidak ditemukan"
      body="Tautan ini menunjuk ke catatan yang tidak ada di toko ini — bisa jadi salah ketik, sudah dihapus, atau belum tersalin ke perangkat ini."
    >
      <Link href={props.back.href} class="btn btn-primary">
        {props.back.label}
      </Link>
    </Notice>
  );
}
