import { Navigate, Route, Routes } from 'react-router-dom';
import { BootScreen } from './BootScreen';
import { MainPage, type MainPageProps } from './pages/MainPage';

export function AppRoutes(props: MainPageProps) {
  return (
    <Routes>
      {/* The boot screen stays while the redirect runs: no empty frame before the page. */}
      <Route
        path="/"
        element={
          <>
            <BootScreen />
            <Navigate to="/main" replace />
          </>
        }
      />
      <Route path="/main" element={<MainPage {...props} />} />
      <Route path="*" element={null} />
    </Routes>
  );
}
